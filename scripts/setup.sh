#!/usr/bin/env bash
# Installs what is missing, builds the release tree in build/ and runs the main job on the
# fingerprints the repository ships.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" build
bash "$root/scripts/demo.sh" "$root/build/bin/dactyra"

#!/usr/bin/env bash
# The main job: scripts/demo.sh PATH_TO_DACTYRA
set -euo pipefail
dactyra="$1"
"$dactyra" version
echo
"$dactyra" modes

#!/usr/bin/env bash
# installed_engine_test.sh BUILD_DIR PROGRAM.c: installs the build tree into a fresh prefix,
# builds PROGRAM.c against it through pkg-config only and runs it.
set -euo pipefail
build="$1"
program="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
pc_dir="$(dirname "$(find "$prefix" -name dactyra.pc)")"
flags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs dactyra)"
cc -std=c99 -Wall -Werror -o "$prefix/uses_engine" "$program" $flags
LD_LIBRARY_PATH="$prefix/usr/lib" "$prefix/uses_engine"
test -f "$prefix/usr/share/applications/dactyrademo.desktop"
test -f "$prefix/usr/share/icons/hicolor/48x48/apps/dactyrademo.png"

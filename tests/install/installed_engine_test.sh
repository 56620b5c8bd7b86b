#!/usr/bin/env bash
# installed_engine_test.sh BUILD_DIR PROGRAM.c VERSION: installs the build tree into a fresh
# prefix, builds PROGRAM.c against it through pkg-config only and runs it; dactyra.pc names
# the prefix plainly and states the application's VERSION.
set -euo pipefail
build="$1"
program="$2"
version="$3"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
pc_dir="$(dirname "$(find "$prefix" -name dactyra.pc)")"
flags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs dactyra | xargs)"
libdir="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=libdir dactyra)"
# The paths are the install tree's own, not "lib/pkgconfig/../../include".
[[ "$flags" == "-I$prefix/usr/include -L$libdir -ldactyra" ]] || { echo "flags: $flags"; exit 1; }
[ "$libdir" = "$(dirname "$pc_dir")" ] || { echo "libdir: $libdir"; exit 1; }
[ "$(PKG_CONFIG_PATH="$pc_dir" pkg-config --modversion dactyra sensiq)" = "$version
$version" ] || { echo "not version $version"; exit 1; }
cc -std=c99 -Wall -Werror -o "$prefix/uses_engine" "$program" $flags
LD_LIBRARY_PATH="$libdir" "$prefix/uses_engine"
# The installed tool finds the installed scanner manager through its run path.
[ "$("$prefix/usr/bin/dactyra" version | head -n 1)" = "DactyraDemo    Version $version" ]
PKG_CONFIG_PATH="$pc_dir" pkg-config --exists sensiq
test -f "$prefix/usr/include/dactyra/sensiq.h"
test -f "$prefix/usr/share/applications/dactyrademo.desktop"
test -f "$prefix/usr/share/icons/hicolor/48x48/apps/dactyrademo.png"

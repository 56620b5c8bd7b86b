#!/usr/bin/env bash
# run_paths_test.sh BUILD_DIR BINARIES: every program and library the build makes (the list
# BINARIES, one file a line) and every ELF file of an install tree made from the build carry
# only run path entries that are absolute or start with $ORIGIN. The loader takes an empty
# entry ("", as in "a::b") or a relative one as a folder of the current directory, so that a
# program started in a folder holding a planted library would load it.
set -euo pipefail
build="$1"
binaries="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null

failures=0
checked=0
while IFS= read -r -d '' file; do
  if [ ! -f "$file" ]; then
    echo "$file: not built"
    failures=$((failures + 1))
    continue
  fi
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
  checked=$((checked + 1))
  # "Library runpath: [a:b]" and "Library rpath: [a:b]", one line each.
  while IFS= read -r path; do
    # Every entry, the empty ones included ("a::b", a leading or trailing ":").
    rest="$path"
    while :; do
      entry="${rest%%:*}"
      case "$entry" in
        /*|'$ORIGIN'|'$ORIGIN/'*|'${ORIGIN}'|'${ORIGIN}/'*) ;;
        *) echo "$file: run path [$path] has the entry '$entry'"; failures=$((failures + 1)) ;;
      esac
      [[ "$rest" == *:* ]] || break
      rest="${rest#*:}"
    done
  done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p')
done < <(tr '\n' '\0' <"$binaries"; find "$prefix" -type f -print0)
echo "$checked ELF files checked, $failures bad run path entries"
[ "$checked" -gt 0 ] && [ "$failures" = 0 ]

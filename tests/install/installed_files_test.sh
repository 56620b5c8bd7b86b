#!/usr/bin/env bash
# installed_files_test.sh BUILD_DIR COMPLETION_CASES: what an install tree holds beside the
# programs. The manual pages format without a warning (as lintian formats them) and the
# tool's names every command the tool lists; the AppStream metainfo and the desktop entry
# validate; the bash completion completes each case of COMPLETION_CASES (the words typed, the
# word under the cursor, words it must offer, why; relative file names from its folder).
set -euo pipefail
build="$1"
cases="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
share="$prefix/usr/share"
status=0
fail() { echo "FAIL: $*"; status=1; }

for page in "$share/man/man1/dactyra.1" "$share/man/man1/DactyraDemo.1"; do
  [ -f "$page" ] || { fail "no $page"; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
tool="$prefix/usr/bin/dactyra"
while read -r command; do
  grep -qF ".SS \"dactyra ${command//-/\\-}\"" "$share/man/man1/dactyra.1" ||
    fail "dactyra.1 lacks the command '$command'"
done < <("$tool" --help | sed -n 's/^  \([a-z0-9-]\{1,\}\( [a-z0-9-]\{1,\}\)*\)  .*/\1/p')

for metainfo in "$share"/metainfo/*.metainfo.xml; do
  appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null ||
    fail "$(appstreamcli validate --no-net --pedantic "$metainfo")"
done
desktop-file-validate "$share/applications/dactyrademo.desktop" ||
  fail "desktop-file-validate dactyrademo.desktop"

completion="$share/bash-completion/completions/dactyra"
# The completion as bash calls it: the words so far, the one under the cursor last.
complete_line() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _dactyra
    printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$tool" "$@"
}
while IFS='|' read -r words current expected reason; do
  [[ -z "$words$current" || "$words" == \#* ]] && continue
  # shellcheck disable=SC2086  # the typed words are separate words
  offered=$(cd "$(dirname "$cases")" && complete_line $words "$current")
  for word in $expected; do
    grep -qxF -- "$word" <<<"$offered" ||
      fail "'dactyra $words $current' does not offer '$word' ($reason): $(echo $offered)"
  done
done <"$cases"
exit $status

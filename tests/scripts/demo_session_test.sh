#!/usr/bin/env bash
# scripts/demo_session.sh on a machine without the tools it drives the display with: it names
# each missing one with its package, exits 1 and starts nothing.
#   demo_session_test.sh REPOSITORY BUILD_DIR
set -u
repo=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# No tool at all on the search path; the script's own shell is called by its full name.
said=$(env PATH=/nonexistent /bin/bash "$repo/scripts/demo_session.sh" "$build" "$out/session" 2>&1)
status=$?
fail() {
  echo "demo_session_test: $1" >&2
  echo "$said" >&2
  exit 1
}
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
for named in "xvfb-run (package xvfb)" "xdotool (package xdotool)" \
  "import (package imagemagick)" "apt-get install xvfb xdotool imagemagick"; do
  case "$said" in *"$named"*) ;; *) fail "\"$named\" is not named" ;; esac
done
[ ! -e "$out/session" ] || fail "it began the session"
echo "demo_session_test: ok"

#!/bin/bash
# Proves the Debian package on a fresh Debian 12: makes a minimal bookworm system in a folder,
# installs the package there with apt (which must pull every dependency by itself), checks
# the desktop entry, the icons, the libraries of every installed program and library, runs
# `dactyra version`, builds a small C program against the engine through pkg-config, and
# starts the program as the menu would (the entry's Exec) under a virtual display as a
# normal user and as root: it must show its main window and no other, close from
# File > Exit with exit code 0, and keep its settings and database in the XDG folders.
#
#   sudo scripts/check_deb.sh DEB ROOT_DIR [OUT_DIR]
#
# DEB: the package (`cd build && cpack -G DEB`). ROOT_DIR: the system's folder; made with
# debootstrap when it holds no system yet, reused otherwise. OUT_DIR (default check-deb):
# screenshots and logs. Needs root, debootstrap and the network to Debian's mirror
# (MIRROR, default http://deb.debian.org/debian); a new system takes several minutes.
# Not part of CI. Exit code 0 when every check passed.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 2
fi
deb=$(realpath "$1")
root=$(realpath -m "$2")
out=$(realpath -m "${3:-check-deb}")
mirror=${MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" = 0 ] || { echo "check_deb.sh: run as root (debootstrap, chroot)" >&2; exit 2; }
[ -f "$deb" ] || { echo "check_deb.sh: no package $deb" >&2; exit 2; }
mkdir -p "$out"

if [ ! -f "$root/etc/debian_version" ]; then
  command -v debootstrap > /dev/null || apt-get install -y debootstrap
  echo "== debootstrap bookworm into $root (log: $out/debootstrap.log)"
  debootstrap --variant=minbase bookworm "$root" "$mirror" > "$out/debootstrap.log" 2>&1
fi

mounted=""
cleanup() {
  if [ -n "$mounted" ]; then umount "$root/proc" || umount -l "$root/proc"; fi
}
trap cleanup EXIT
if ! mountpoint -q "$root/proc"; then
  mount -t proc proc "$root/proc"
  mounted=yes
fi
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive "$@"; }

echo "== apt-get install ./$(basename "$deb") (log: $out/install.log)"
cp "$deb" "$root/tmp/"
# The package first, alone: its Depends must bring everything it needs.
in_root sh -c "apt-get update && apt-get install -y /tmp/$(basename "$deb")" \
  > "$out/install.log" 2>&1 || { tail -30 "$out/install.log"; exit 1; }
in_root dpkg-query -W -f='Depends: ${Depends}\nInstalled-Size: ${Installed-Size} KiB\n' \
  dactyrademo
echo "== tools for the checks (log: $out/tools.log)"
in_root apt-get install -y --no-install-recommends desktop-file-utils xvfb xauth x11-apps \
  imagemagick xdotool gcc libc6-dev pkg-config > "$out/tools.log" 2>&1 \
  || { tail -30 "$out/tools.log"; exit 1; }

# The checks inside the system; each failure is counted, the run goes on.
cat > "$root/tmp/check_inner.sh" <<'INNER'
#!/bin/sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
entry=/usr/share/applications/dactyrademo.desktop

echo "== desktop entry"
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=${exec_line%% *}
command -v "$program" > /dev/null && echo "Exec=$exec_line -> $(command -v "$program")" \
  || fail "Exec $program is not on PATH"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  [ -f "/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon"
done
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
ls /usr/share/icons/hicolor/*/apps/"$icon".*

echo "== libraries of every installed program and library"
for file in $(dpkg -L dactyrademo); do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
  missing=$(ldd "$file" 2>&1 | grep -E "not found|not a dynamic" || true)
  if [ -n "$missing" ]; then fail "ldd $file: $missing"; else echo "ok $file"; fi
done

echo "== dactyra version"
dactyra version || fail "dactyra version"

echo "== a C program against the installed engine"
cat > /tmp/engine_hello.c <<'C'
#include <dactyra/engine.h>
#include <stdio.h>

int main(void) {
  char name[256] = {0};
  uint32_t version = 0;
  int32_t threshold = 0;
  if (EngineInitialize() < 0) return 1;
  const int32_t length = EngineGetParameter(DACTYRA_PARAM_NAME, NULL, NULL);
  if (length < 0 || length >= (int32_t)sizeof name) return 2;
  if (EngineGetParameter(DACTYRA_PARAM_NAME, name, NULL) < 0) return 3;
  if (EngineGetParameter(DACTYRA_PARAM_VERSION, &version, NULL) < 0) return 4;
  if (EngineGetParameter(DACTYRA_PARAM_MATCHING_THRESHOLD, &threshold, NULL) < 0) return 5;
  printf("engine: %s, version %u.%u, matching threshold %d\n", name, version >> 16,
         version & 0xffffu, threshold);
  return EngineFinalize() < 0 ? 6 : 0;
}
C
echo "pkg-config: $(pkg-config --cflags --libs dactyra)"
gcc -Wall -Wextra -Werror -o /tmp/engine_hello /tmp/engine_hello.c \
  $(pkg-config --cflags --libs dactyra) && /tmp/engine_hello || fail "C program"

id op > /dev/null 2>&1 || useradd -m op
for user in op root; do
  echo "== start as $user"
  home=$(getent passwd "$user" | cut -d: -f6)
  rm -rf "$home/.config/DactyraDemo" "$home/.local/share/DactyraDemo" /tmp/start_"$user".*
  su "$user" -c "cd ~ && xvfb-run -a -s '-screen 0 1280x1024x24' /tmp/start_inner.sh" \
    || fail "start as $user"
  for file in "$home/.config/DactyraDemo/DactyraDemo.r.settings" \
    "$home/.local/share/DactyraDemo/DactyraDemo.db"; do
    [ -f "$file" ] && echo "ok $file" || fail "no $file"
  done
done
stray=$(ls /usr/bin | grep -i '^dactyrademo\.' || true)
[ -z "$stray" ] || fail "files beside the program in /usr/bin: $stray"

echo "== $failures failure(s)"
[ "$failures" = 0 ]
INNER

# One start: the entry's Exec (field codes dropped), the main window awaited and grabbed,
# every visible window named (an error box would be one more), File > Exit from the menu.
cat > "$root/tmp/start_inner.sh" <<'START'
#!/bin/sh
user=$(id -un)
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/dactyrademo.desktop |
  sed 's/ %[fFuUick]//g')
$exec_line > "/tmp/start_$user.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --name '^Dactyra Demo - ' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "no main window"; kill "$pid"; cat "/tmp/start_$user.log"; exit 1; }
sleep 3
xwd -root -silent | convert xwd:- "png:/tmp/start_$user.png"
status=0
others=$(xdotool search --onlyvisible --name . 2>/dev/null | grep -v "^$window\$" || true)
for other in $others; do
  echo "another window: $(xdotool getwindowname "$other")"
  status=1
done
xdotool mousemove --window "$window" 20 8 click 1
sleep 0.5
xdotool key x
for _ in $(seq 50); do
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2> /dev/null; then
  echo "still running after File > Exit: SIGTERM"
  kill -TERM "$pid"
  status=1
fi
wait "$pid"
code=$?
echo "exit code: $code"
echo "program output:"; sed 's/^/  /' "/tmp/start_$user.log"
[ "$code" = 0 ] || status=1
exit $status
START
chmod 755 "$root/tmp/check_inner.sh" "$root/tmp/start_inner.sh"

status=0
in_root /tmp/check_inner.sh 2>&1 | tee "$out/check.log" || status=1
cp "$root"/tmp/start_*.png "$out/" 2> /dev/null || true
echo "screenshots: $(ls "$out"/start_*.png 2> /dev/null | tr '\n' ' ')"
exit $status

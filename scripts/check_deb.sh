#!/bin/bash
# Proves the Debian packages on a fresh Debian 12: makes a minimal bookworm system in a
# folder, installs dactyrademo and python3-dactyra there with apt from a local repository of
# the packages (apt must pull every dependency by itself, ours from the repository, the rest
# from Debian), checks the desktop entry, the icons, the manual pages and the libraries of
# every installed program and library, runs `dactyra version` and the Python example on the
# shipped impressions, installs libdactyra-dev and builds a small C program against the
# engine through pkg-config, and starts the desktop program from its menu entry (the entry's
# Exec) under a virtual display as a normal user and as root: it must show its main window
# and no other, close from File > Exit with exit code 0, and keep its settings and database
# in the XDG folders.
#
#   sudo scripts/check_deb.sh DEB_DIR ROOT_DIR [OUT_DIR]
#
# DEB_DIR: the packages (scripts/build_deb.sh). ROOT_DIR: the system's folder; made with
# debootstrap when it holds no system yet, reused otherwise. OUT_DIR (default check-deb):
# screenshots and logs. Debian's mirror is the one this machine's apt configuration uses for
# bookworm (`apt-get indextargets`, so run apt-get update first), with its proxy. Needs root,
# debootstrap, dpkg-scanpackages and the network to that mirror; a new system takes several
# minutes. Not part of CI. Exit code 0 when every check passed.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 2
fi
debs=$(realpath "$1")
root=$(realpath -m "$2")
out=$(realpath -m "${3:-check-deb}")
repo=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "check_deb.sh: run as root (debootstrap, chroot)" >&2; exit 2; }
ls "$debs"/dactyrademo_*.deb "$debs"/python3-dactyra_*.deb >/dev/null 2>&1 ||
  { echo "check_deb.sh: no dactyrademo and python3-dactyra packages in $debs" >&2; exit 2; }
mkdir -p "$out"

# The Debian archives this machine installs bookworm from: "URI SUITE" for the main archive,
# its updates and its security archive, from apt's own reading of its sources (one-line and
# deb822 files alike).
debian_sources=$(apt-get indextargets --format '$(SITE) $(RELEASE) $(COMPONENT) $(ORIGIN) $(CODENAME) $(IDENTIFIER)' |
  awk '$3 == "main" && $4 == "Debian" && $5 ~ /^bookworm/ && $6 == "Packages" { print $1, $2 }' |
  sort -u)
mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$debian_sources")
if [ -z "$mirror" ]; then
  echo "check_deb.sh: this machine's apt configuration has no Debian bookworm archive with its" \
    "index (apt-get update first)" >&2
  exit 2
fi
echo "== Debian's archives from the apt configuration:"
sed 's/^/   /' <<<"$debian_sources"
# The proxy apt uses, for debootstrap and for apt inside the system.
eval "$(apt-config shell http_proxy Acquire::http::Proxy)"
[ -z "${http_proxy:-}" ] || export http_proxy

if [ ! -f "$root/etc/debian_version" ]; then
  command -v debootstrap > /dev/null || apt-get install -y debootstrap
  echo "== debootstrap bookworm into $root from $mirror (log: $out/debootstrap.log)"
  debootstrap --variant=minbase bookworm "$root" "$mirror" > "$out/debootstrap.log" 2>&1 ||
    { tail -20 "$out/debootstrap.log"; exit 1; }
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
  DEBIAN_FRONTEND=noninteractive ${http_proxy:+http_proxy=$http_proxy} "$@"; }

# The packages as a local repository, the system's only source of ours.
rm -rf "$root/srv/dactyra-debs"
mkdir -p "$root/srv/dactyra-debs"
cp "$debs"/*.deb "$root/srv/dactyra-debs/"
rm -f "$root"/srv/dactyra-debs/*-dbgsym_*.deb
(cd "$root/srv/dactyra-debs" && dpkg-scanpackages --multiversion . > Packages 2>/dev/null)
{
  awk '{ print "deb " $1 " " $2 " main" }' <<<"$debian_sources"
  echo "deb [trusted=yes] file:/srv/dactyra-debs ./"
} > "$root/etc/apt/sources.list"
rm -f "$root"/etc/apt/sources.list.d/*
echo "== apt sources of the system:"
sed 's/^/   /' "$root/etc/apt/sources.list"

# A reused system loses the packages of an earlier run first: a package of the same version
# would not be installed again.
in_root dpkg --purge dactyrademo dactyra-tools python3-dactyra libdactyra-dev libdactyra1 \
  libsensiq-dev libsensiq1 > /dev/null 2>&1 || true
echo "== apt-get install dactyrademo python3-dactyra (log: $out/install.log)"
# The two packages alone: their Depends and Recommends must bring everything they need
# (dactyrademo recommends the tool).
in_root sh -c "apt-get update && apt-get install -y dactyrademo python3-dactyra" \
  > "$out/install.log" 2>&1 || { tail -30 "$out/install.log"; exit 1; }
in_root dpkg-query -W -f='${Package} ${Version}: Installed-Size ${Installed-Size} KiB\n' \
  dactyrademo python3-dactyra dactyra-tools libdactyra1 libsensiq1 2>/dev/null || true
echo "== tools for the checks (log: $out/tools.log)"
in_root apt-get install -y --no-install-recommends desktop-file-utils xvfb xauth x11-apps \
  imagemagick xdotool python3-matplotlib > "$out/tools.log" 2>&1 \
  || { tail -30 "$out/tools.log"; exit 1; }
rm -rf "$root/tmp/demo"
cp -r "$repo/resources/demo" "$root/tmp/demo"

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

echo "== manual pages, bash completion, AppStream metainfo, the private folder"
for file in /usr/share/man/man1/dactyra.1.gz /usr/share/man/man1/DactyraDemo.1.gz \
  /usr/share/bash-completion/completions/dactyra \
  /usr/share/metainfo/org.dactyrademo.dactyrademo.metainfo.xml; do
  [ -f "$file" ] && echo "ok $file" || fail "no $file"
done
private=$(dirname "$(dpkg -L dactyrademo | grep '/liborvix\.so\.1$')")
[ -n "$private" ] && [ "$private" != /usr/bin ] && echo "ok private folder $private" \
  || fail "no setup helper in a private folder"

echo "== dactyra version"
version=$(dpkg-query -W -f='${Version}' dactyrademo)
dactyra version | tee /tmp/version.txt || fail "dactyra version"
[ "$(head -n 1 /tmp/version.txt)" = "DactyraDemo    Version $version" ] \
  || fail "dactyra version does not say the package's version $version"

echo "== the Python example on the shipped impressions"
python3 -c 'import dactyra; print("dactyra", dactyra.__version__, "from", dactyra.__file__)' \
  || fail "import dactyra"
rates='^(EER|FNMR at FMR 1 %|FNMR at FMR 0.1 %):'
python3 /usr/share/doc/python3-dactyra/examples/evaluate.py /tmp/demo --out /tmp/evaluate.png \
  > /tmp/example.txt || fail "evaluate.py"
cat /tmp/example.txt
dactyra evaluate /tmp/demo | grep -E "$rates" > /tmp/tool.txt
grep -E "$rates" /tmp/example.txt | cmp -s - /tmp/tool.txt \
  && echo "ok the example's rates are dactyra evaluate's" \
  || fail "evaluate.py and dactyra evaluate differ: $(cat /tmp/tool.txt)"

echo "== libdactyra-dev"
apt-get install -y --no-install-recommends libdactyra-dev gcc libc6-dev pkg-config \
  > /tmp/dev.log 2>&1 || { tail -20 /tmp/dev.log; fail "apt-get install libdactyra-dev"; }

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
flags=$(pkg-config --cflags --libs dactyra)
echo "pkg-config: $flags"
[ "$(echo $flags)" = "-ldactyra" ] || fail "pkg-config names more than the library: $flags"
gcc -Wall -Wextra -Werror -o /tmp/engine_hello /tmp/engine_hello.c \
  $(pkg-config --cflags --libs dactyra) && /tmp/engine_hello || fail "C program"

echo "== libraries of every installed program and library"
for package in dactyrademo dactyra-tools libdactyra1 libsensiq1 python3-dactyra; do
  for file in $(dpkg -L "$package"); do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
    missing=$(ldd "$file" 2>&1 | grep -E "not found|not a dynamic" || true)
    if [ -n "$missing" ]; then fail "ldd $file: $missing"; else echo "ok $file"; fi
  done
done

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
cp "$root"/tmp/start_*.png "$root/tmp/evaluate.png" "$out/" 2> /dev/null || true
echo "pictures: $(ls "$out"/*.png 2> /dev/null | tr '\n' ' ')"
exit $status

#!/bin/bash
# Runs DactyraDemo under a virtual display with the stand-in Ethentica reader beside it and
# grabs the screen at each step: start-up, a finger placed on the reader (the image enrolled),
# a file list enrolled, an identification, and the program closed from its menu.
#
#   scripts/demo_session.sh [BUILD_DIR] [OUT_DIR]
#
# Needs xvfb-run, xdotool and ImageMagick's import, convert and identify (scripts/setup.sh
# installs them from scripts/packages.txt); says so when one is missing.
# Prints the program's exit code.
set -euo pipefail
missing=()
for tool in xvfb-run:xvfb xdotool:xdotool import:imagemagick convert:imagemagick \
  identify:imagemagick; do
  command -v "${tool%%:*}" > /dev/null || missing+=("${tool%%:*} (package ${tool#*:})")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "demo_session.sh needs what is not installed: ${missing[*]}" >&2
  echo "Install them with: apt-get install xvfb xdotool imagemagick" >&2
  exit 1
fi
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-demo-session}")
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program folder: the program, the scanner manager, the reader's kit and its script.
cp "$build/bin/DactyraDemo" "$build/bin/libsensiq.so.1" "$work/"
cp "$build"/bin/libFPMAPI.so "$build"/bin/libFPMDdil.so "$build"/bin/libFPMCommon.so "$work/"
convert "$repo/resources/demo/105_5.png" "$work/print.pgm"
width=$(identify -format '%w' "$work/print.pgm")
height=$(identify -format '%h' "$work/print.pgm")
cat > "$work/libFPMAPI.script" <<SCRIPT
device Ethentica-0 $width $height
capture
await touch
frame print.pgm
status 2
wait 30
status 1
wait 150
frame none
status 4
repeat
SCRIPT
# A file list of the shipped impressions with their full names.
sed "s|^|$repo/resources/demo/|" "$repo/resources/demo/enroll.arcfl" > "$work/enroll.arcfl"
# The shipped impressions are scanned at 500 dpi; everything else keeps its default.
cat > "$work/DactyraDemo.r.settings" <<'SETTINGS'
<?xml version="1.0"?>
<DactyraDemo>
	<Options><ImagesFromFile resolution="500" prompt="False" fingerId="$(Left(NameNoExt, 3))" /></Options>
</DactyraDemo>
SETTINGS

cat > "$work/session.sh" <<'SESSION'
#!/bin/bash
set -u
cd "$1"
out=$2
# $3: the repository, for the shipped impressions.
export XDG_RUNTIME_DIR=$1/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
./DactyraDemo > program.log 2>&1 &
pid=$!
window=""
for _ in $(seq 50); do
  window=$(xdotool search --name '^Dactyra Demo - ' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
sleep 1
# The whole screen, message boxes included, cut to the main window.
grab() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1.png"
}
# Opens a menu of the bar by a click on its title and picks an item by its mnemonic.
menu() {
  xdotool mousemove --window "$window" "$1" 8 click 1
  sleep 0.5
  xdotool key "$2"
  sleep 0.5
}
grab 1-start
touch touch
sleep 2
grab 2-scanner-image
xdotool key --window "$window" ctrl+shift+o
xdotool keyup ctrl shift o
sleep 1.5
xdotool type --delay 5 "$1/enroll.arcfl"
xdotool key Return
sleep 4
grab 3-file-list
menu 61 i
xdotool key --window "$window" ctrl+o
xdotool keyup ctrl o
sleep 1.5
xdotool type --delay 5 "$3/resources/demo/101_5.png"
xdotool key Return
sleep 3
grab 4-identification
menu 20 x
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
if kill -0 $pid 2>/dev/null; then grab 5-still-open; kill $pid; fi
wait $pid
echo "DactyraDemo exit code: $?"
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s '-screen 0 1280x800x24' "$work/session.sh" "$work" "$out" "$repo"
cp "$work/program.log" "$out/" 2>/dev/null || true

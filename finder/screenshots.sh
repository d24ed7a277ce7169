#!/usr/bin/env bash
# Screenshots of the file finder's windows: the main window, the results
# dialog and the drive selection dialog, as PNG files.
#
#   finder/screenshots.sh <builddir> <outdir>
#
# Runs a virtual X server with a small window manager (so that captions and
# frames show), a sample set of drives, and tv_screens from <builddir>/bin.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 <builddir> <outdir>" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
mkdir -p "$2"
OUT=$(cd "$2" && pwd)
IMPORT=/usr/bin/import
CONVERT=/usr/bin/convert
for tool in Xvfb openbox "$IMPORT" "$CONVERT" "$BUILD/bin/tv_screens"; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# Sample drives C: and D: with a few files, and the settings of an earlier run.
mkdir -p "$WORK/c/WORK" "$WORK/c/DOCS/LETTERS" "$WORK/c/GAMES" "$WORK/d/NOTES/2024" "$WORK/home"
for f in c/README.TXT c/DOCS/INDEX.TXT c/DOCS/LETTERS/ANN.TXT c/DOCS/LETTERS/BOB.TXT \
         c/GAMES/RULES.TXT d/TODO.TXT d/NOTES/IDEAS.TXT d/NOTES/2024/JAN.TXT d/NOTES/2024/FEB.TXT; do
    echo sample > "$WORK/$f"
done
printf '1CD\r\n*.TXT\r\nREADME.*\r\n*.DOC\r\n' > "$WORK/c/WORK/trovel2.sys"

# A display of our own.
exec 3<> "$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$WORK/displayfd")"
openbox >/dev/null 2>&1 &
PIDS+=($!)
sleep 1

export DOSDRIVES="C=$WORK/c;D=$WORK/d" HOME="$WORK/home" LC_ALL=C.UTF-8
cd "$WORK/c/WORK"
coproc SCREENS { "$BUILD/bin/tv_screens" 2>/dev/null; }
PIDS+=($SCREENS_PID)
while read -r name x y w h <&"${SCREENS[0]}"; do
    # A margin for the window manager's frame and shadow.
    x=$((x > 8 ? x - 8 : 0)); y=$((y > 30 ? y - 30 : 0)); w=$((w + 16)); h=$((h + 38))
    "$IMPORT" -window root "$WORK/root.png"
    "$CONVERT" "$WORK/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$OUT/tv-$name.png"
    echo "wrote $OUT/tv-$name.png"
    echo next >&"${SCREENS[1]}"
done

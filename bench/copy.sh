#!/bin/bash
# Benchmark: the installer's COPY of one large file beside the system's cp.
#
#   bench/copy.sh [BUILD_DIR]        (default: build)
#
# One file of SIZE_MIB MiB (default 1536) of incompressible data is made once
# in BENCH_COPY_DIR (default /tmp/trovel-bench-copy, on the file system under
# test) and kept. Then, RUNS rounds (default 5), the order turning each round:
# the installer's COPY (bench_copy: dos::CopyFile, which makes its copy
# durable before renaming it into place), cp, and cp followed by a sync of
# the copy (the same durability). The target is removed before each run; the
# source stays in the page cache (warm). Medians are shown.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
dir=${BENCH_COPY_DIR:-/tmp/trovel-bench-copy}
size=${SIZE_MIB:-1536}
runs=${RUNS:-5}
copy=$build/bin/bench_copy
[ -x "$copy" ] || { echo "missing $copy (build first: make build)" >&2; exit 1; }

mkdir -p "$dir/src" "$dir/dst"
src=$dir/src/BIG.BIN
if [ ! -e "$dir/.complete-$size" ]; then
    rm -f "$dir"/.complete-* "$src"
    echo "Generating $size MiB in $src ..."
    head -c "$((size << 20))" /dev/urandom >"$src"
    touch "$dir/.complete-$size"
fi
cat "$src" >/dev/null  # warm
export DOSDRIVES="S=$dir/src;D=$dir/dst"

seconds() {
    local t0=$EPOCHREALTIME
    "$@"
    awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}

run() {
    rm -f "$dir/dst/BIG.BIN"
    sync
    case $1 in
        install) "$copy" 'S:\BIG.BIN' 'D:\BIG.BIN' ;;
        cp) seconds cp "$src" "$dir/dst/BIG.BIN" ;;
        cp+sync) seconds sh -c 'cp "$1" "$2" && sync "$2"' sh "$src" "$dir/dst/BIG.BIN" ;;
    esac
}

tools=(install cp cp+sync)
declare -A times
for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < ${#tools[@]}; i++)); do
        t=${tools[(i + r) % ${#tools[@]}]}
        times[$t]+="$(run "$t") "
    done
    cmp -s "$src" "$dir/dst/BIG.BIN" || { echo "copy differs from its source" >&2; exit 1; }
done
rm -f "$dir/dst/BIG.BIN"

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
fs=$(stat -f -c %T "$dir")
echo
echo "One file of $size MiB on $fs, warm, median of $runs:"
echo
echo "| program | seconds |"
echo "|---------|---------|"
for t in "${tools[@]}"; do
    printf '| %s | %s |\n' "$t" "$(echo "${times[$t]}" | median)"
done

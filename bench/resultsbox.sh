#!/bin/bash
# Benchmark: tv's results dialog beside tvfind for the same search.
#
#   bench/resultsbox.sh [BUILD_DIR]        (default: build)
#
# Three generated trees, made once in BOX_TREES (default /tmp/trovel-bench-box)
# and kept, searched for '*' as drive C: with about 300,000, 1,000,000 and
# 3,000,000 results (the last, as root, the second one three times over). For each, RUNS rounds (default 5, after one search to
# warm the cache) time in turn tvfind (the whole process, its output thrown
# away) and tv's results dialog (build/bin/bench_resultsbox, one search per
# process). Four figures of the dialog, each beside its goal:
#   - shown: from the search command to the dialog painted, filled, beside
#     tvfind's time, their ratio taken round by round (median; goal 2 at most);
#   - peak: the peak resident memory of the process, the toolkit's included
#     (goal 150 MiB at most), beside tvfind's;
#   - idle: once every line is laid out, the CPU used and the growth of
#     resident memory over two seconds of waiting for the user (goal: none);
#   - close: from OK to the dialog gone (goal 0.5 s at most).
# Runs under a virtual X server when there is no display.
# Trees on a tmpfs (BOX_TREES=/dev/shm/...) stay warm on a machine where
# something else drops the caches meanwhile.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi
export LC_ALL=C.UTF-8
trees=${BOX_TREES:-/tmp/trovel-bench-box}
runs=${RUNS:-5}
tvfind=$build/bin/tvfind
box=$build/bin/bench_resultsbox
gentree=$build/bin/bench_gentree
for tool in "$tvfind" "$box" "$gentree" /usr/bin/time; do
    [ -x "$tool" ] || { echo "missing $tool (build first: make build)" >&2; exit 1; }
done

# As root the script runs in a mount namespace of its own, so that the
# largest tree can be the 1,000,000 tree three times over, bind-mounted: no
# file to make (a tmpfs holds about three million at most), and the mounts
# end with the script. Otherwise that tree is generated like the others.
if [ "$(id -u)" = 0 ] && [ -z "${BOX_NAMESPACE:-}" ] && command -v unshare >/dev/null &&
    unshare -m true 2>/dev/null; then
    BOX_NAMESPACE=1 exec unshare -m --propagation private "$0" "$build"
fi

# Files in each tree: about nine in ten are found by '*' (the rest are hidden).
sizes=("300k 333400" "1M 1111200" "3M 3333600")
for size in "${sizes[@]}"; do
    read -r name files <<<"$size"
    if [ "$name" = 3M ] && [ ! -e "$trees/3M/.complete" ] && [ -n "${BOX_NAMESPACE:-}" ]; then
        for part in A B C; do
            mkdir -p "$trees/3M/C/$part"
            mount --bind "$trees/1M/C" "$trees/3M/C/$part"
        done
        continue
    fi
    if [ ! -e "$trees/$name/.complete" ]; then
        rm -rf "${trees:?}/$name"
        mkdir -p "$trees/$name"
        echo "Generating $trees/$name ($files files) ..."
        "$gentree" "$trees/$name/C" "$files" >/dev/null
        touch "$trees/$name/.complete"
    fi
done

work=$(mktemp -d)
trap 'cd /; rm -rf "$work"' EXIT
printf '1C\r\n' >"$work/trovel2.sys"
cd "$work"

median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# Wall seconds and peak KiB of tvfind; the dialog's own seconds and the
# process's peak KiB.
run_tvfind() {
    local t0=$EPOCHREALTIME
    DOSDRIVES="C=$1" /usr/bin/time -f '%M' -o "$work/rss" "$tvfind" '*' >/dev/null 2>&1
    local t1=$EPOCHREALTIME
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", b - a}') $(cat "$work/rss")"
}
# The dialog's line: shown seconds, peak KiB, settled seconds, idle CPU %,
# idle MiB/s, close seconds, lines in the box, CPU seconds until settled.
run_dialog() {
    /usr/bin/time -f '%M' -o "$work/rss" "$box" "$1" '*' 1 >"$work/out" 2>/dev/null || true
    value() { awk -v k="$1" '$1 == k {v = $2} END {print (v == "" ? "-" : v)}' "$work/out"; }
    echo "$(value shown) $(cat "$work/rss") $(value settled) $(value idle-cpu)" \
        "$(value idle-growth) $(value close) $(value lines) $(value settle-cpu)"
}

# One dialog first, untimed: the first window on a new display costs more
# than any later one (the toolkit's first contact with the display's services).
run_dialog "$trees/300k/C" >/dev/null

echo "Machine: $(nproc) cores, load now $(cut -d' ' -f1-3 /proc/loadavg); $runs rounds, medians"
printf '| %-7s | %-8s | %-9s | %-7s | %-10s | %-10s | %-11s | %-17s | %-9s | %-9s | %-8s |\n' \
    results "box lines" "tvfind s" "shown s" "shown / tvfind" "tvfind MiB" "dialog MiB" \
    "settled s (CPU s)" "idle CPU %" "idle MiB/s" "close s"
printf '|---------|----------|-----------|---------|----------------|------------|-------------|-------------------|------------|------------|----------|\n'
for size in "${sizes[@]}"; do
    read -r name files <<<"$size"
    root=$trees/$name/C
    found=$(DOSDRIVES="C=$root" "$tvfind" '*' 2>/dev/null | wc -l)
    : >"$work/tvfind" && : >"$work/dialog"
    for ((i = 0; i < runs; i++)); do
        # The order turns each round, so neither always runs first.
        if ((i % 2 == 0)); then
            run_tvfind "$root" >>"$work/tvfind"
            run_dialog "$root" >>"$work/dialog"
        else
            run_dialog "$root" >>"$work/dialog"
            run_tvfind "$root" >>"$work/tvfind"
        fi
    done
    col() { cut -d' ' -f"$1" "$work/dialog" | median; }
    tm=$(cut -d' ' -f1 "$work/tvfind" | median)
    ratio=$(paste -d' ' "$work/dialog" "$work/tvfind" | awk '{ if ($9 > 0) print $1 / $9 }' | median)
    tr=$(cut -d' ' -f2 "$work/tvfind" | sort -n | tail -1)
    dr=$(cut -d' ' -f2 "$work/dialog" | sort -n | tail -1)
    printf '| %7s | %8s | %9.3f | %7.3f | %14.2f | %10.1f | %11.1f | %7.2f (%7.2f) | %10.1f | %10.2f | %8.3f |\n' \
        "$found" "$(col 7)" "$tm" "$(col 1)" "$ratio" \
        "$(awk -v k="$tr" 'BEGIN {print k / 1024}')" "$(awk -v k="$dr" 'BEGIN {print k / 1024}')" \
        "$(col 3)" "$(col 8)" "$(col 4)" "$(col 5)" "$(col 6)"
done

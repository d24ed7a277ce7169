#!/bin/bash
# Benchmark: tv's results dialog beside tvfind for the same search.
#
#   bench/resultsbox.sh [BUILD_DIR]        (default: build)
#
# Two generated trees, made once in BOX_TREES (default /tmp/trovel-bench-box)
# and kept, searched for '*' as drive C: one with about 300,000 results, one
# with about 1,000,000. For each, RUNS rounds (default 5, after one search to
# warm the cache) time in turn tvfind (the whole process, its output thrown
# away) and tv's results dialog: from the search command to the dialog
# painted, filled (build/bin/bench_resultsbox, one search per process). The
# dialog's time is shown beside tvfind's, their ratio taken round by round
# (median), and the peak resident memory of each process (the dialog's with
# the toolkit's own). Runs under a virtual X server when there is no display.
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

# Files in each tree: about nine in ten are found by '*' (the rest are hidden).
sizes=("300k 333400" "1M 1111200")
for size in "${sizes[@]}"; do
    read -r name files <<<"$size"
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
run_dialog() {
    /usr/bin/time -f '%M' -o "$work/rss" "$box" "$1" '*' 1 >"$work/out" 2>/dev/null || true
    echo "$(awk '/^shown / {print $2}' "$work/out") $(cat "$work/rss")"
}

# One dialog first, untimed: the first window on a new display costs more
# than any later one (the toolkit's first contact with the display's services).
run_dialog "$trees/300k/C" >/dev/null

echo "Machine: $(nproc) cores, load now $(cut -d' ' -f1-3 /proc/loadavg); $runs rounds, medians"
printf '| %-7s | %-11s | %-15s | %-16s | %-13s | %-15s |\n' results "tvfind (s)" \
    "dialog shown (s)" "dialog / tvfind" "tvfind MiB" "dialog peak MiB"
printf '|---------|-------------|-----------------|------------------|---------------|-----------------|\n'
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
    tm=$(cut -d' ' -f1 "$work/tvfind" | median)
    dm=$(cut -d' ' -f1 "$work/dialog" | median)
    ratio=$(paste -d' ' "$work/dialog" "$work/tvfind" | awk '{ if ($3 > 0) print $1 / $3 }' | median)
    tr=$(cut -d' ' -f2 "$work/tvfind" | sort -n | tail -1)
    dr=$(cut -d' ' -f2 "$work/dialog" | sort -n | tail -1)
    printf '| %7s | %11.3f | %15.3f | %16.2f | %13.1f | %15.1f |\n' "$found" "$tm" "$dm" "$ratio" \
        "$(awk -v k="$tr" 'BEGIN {print k / 1024}')" "$(awk -v k="$dr" 'BEGIN {print k / 1024}')"
done

#!/bin/bash
# Benchmark: tvfind against GNU find (and fd when installed) on a generated tree.
#
#   bench/run.sh [BUILD_DIR]        (default: build)
#
# Environment: BENCH_TREE (where the tree is made, default /tmp/trovel-bench-tree),
# RUNS (timed runs per program, default 7), SPEC (default *.txt).
# The tree is made once (about 300,000 files in 20,000 directories) and kept.
# All programs do the same search: every file whose name matches SPEC, hidden
# (dot) names and everything beneath hidden directories left out, links to
# directories not followed. The matches are compared first; then each program
# runs once to warm the cache and RUNS times in turn; the table gives the
# median wall time and the largest peak resident memory.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
tree=${BENCH_TREE:-/tmp/trovel-bench-tree}
runs=${RUNS:-7}
spec=${SPEC:-*.txt}
tvfind=$build/bin/tvfind
gentree=$build/bin/bench_gentree

for tool in "$tvfind" "$gentree" /usr/bin/time; do
    [ -x "$tool" ] || { echo "missing $tool (build first: make build)" >&2; exit 1; }
done

if [ ! -e "$tree/.complete" ]; then
    rm -rf "$tree"
    echo "Generating $tree ..."
    mkdir -p "$tree"
    "$gentree" "$tree/C"
    touch "$tree/.complete"
fi

# tvfind reads its drives from trovel2.sys in the current directory: drive C only.
work=$(mktemp -d)
trap 'cd /; rm -rf "$work"' EXIT
printf '1C\r\n' >"$work/trovel2.sys"
export DOSDRIVES="C=$tree/C"

# Every program runs in $work, so tvfind finds its settings file there.
cd "$work"
tvfind_cmd=("$tvfind" "$spec")
find_cmd=(find "$tree/C" -mindepth 1 -name '.*' -prune -o
          \( -type f -o \( -type l ! -xtype d \) \) -iname "$spec" -print)
fd_cmd=(fdfind --no-ignore --glob --ignore-case --type f --type l "$spec" "$tree/C")
run_tvfind() { "${tvfind_cmd[@]}"; }
run_find() { "${find_cmd[@]}"; }
run_fd() { "${fd_cmd[@]}"; }

echo "Checking that tvfind and find report the same files ..."
run_tvfind 2>/dev/null | sed -e 's|^C:||' -e 's|\\|/|g' -e "s|^|$tree/C|" | LC_ALL=C sort >"$work/tvfind.txt"
run_find | LC_ALL=C sort >"$work/find.txt"
if ! cmp -s "$work/tvfind.txt" "$work/find.txt"; then
    echo "MISMATCH between tvfind and find:" >&2
    diff "$work/tvfind.txt" "$work/find.txt" | head -20 >&2
    exit 1
fi
matches=$(wc -l <"$work/find.txt")
echo "Both report $matches files."

tools=(tvfind find)
command -v fdfind >/dev/null && tools+=(fd)

# One timed run: wall seconds and peak resident KiB into the tool's record.
measure() {
    local name=$1
    local -n cmd=${name}_cmd
    /usr/bin/time -f '%e %M' -o "$work/one" "${cmd[@]}" >/dev/null 2>&1
    cat "$work/one" >>"$work/$name.times"
}

for name in "${tools[@]}"; do
    run_"$name" >/dev/null 2>&1 || true   # warm the cache
    : >"$work/$name.times"
done
for ((i = 0; i < runs; i++)); do
    for name in "${tools[@]}"; do measure "$name"; done
done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
find_med=$(cut -d' ' -f1 "$work/find.times" | median)

echo
echo "Tree: $(find "$tree/C" -type d | wc -l) directories, $(find "$tree/C" -type f | wc -l) files; spec '$spec'; $runs runs, warm cache"
printf '| %-7s | %-15s | %-14s | %-15s |\n' program "median wall (s)" "ratio to find" "peak RSS (MiB)"
printf '|---------|-----------------|----------------|-----------------|\n'
for name in "${tools[@]}"; do
    med=$(cut -d' ' -f1 "$work/$name.times" | median)
    rss=$(cut -d' ' -f2 "$work/$name.times" | sort -n | tail -1)
    printf '| %-7s | %15.3f | %14.2f | %15.1f |\n' "$name" "$med" \
        "$(awk -v a="$med" -v b="$find_med" 'BEGIN {print (b > 0 ? a / b : 0)}')" \
        "$(awk -v k="$rss" 'BEGIN {print k / 1024}')"
done

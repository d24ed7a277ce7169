#!/bin/bash
# Benchmark: tvfind against GNU find, fd and bfs on two trees, warm and cold,
# and all of them against the floor: reading the folders alone.
#
#   bench/run.sh [BUILD_DIR]        (default: build)
#
# Trees: the generated tree (about 300,000 files in 20,000 directories, made
# once in BENCH_TREE, default /tmp/trovel-bench-tree, and kept), searched for
# SPEC (default *.txt); and a real system tree, SYSTEM_TREE (default /usr),
# searched read-only as it stands for SYSTEM_SPEC (default *.H).
#
# Every program does the same search: every file whose name matches, case
# ignored, hidden (dot) names and everything beneath hidden directories left
# out, links to directories not followed. The matches of tvfind, fd and bfs
# are compared with find's first. Then the programs run in turn, round after
# round (the order turning each round): RUNS rounds warm (default 7, after one
# run each to warm the cache) and, as root only, COLD_RUNS rounds cold
# (default 5, the page, dentry and inode caches dropped before every single
# run). Ratios are taken pair by pair within a round and their median is
# shown, so that a machine whose speed drifts during the benchmark still gives
# fair ratios. fd and bfs are used when installed (Debian: apt-get install
# fd-find bfs).
#
# tvfind runs four ways: without the listing cache (--no-cache, the walk
# alone), its first search with the cache (--cache, the cache file removed
# before each run, so the run reads every folder and writes the file), a repeated search
# with nothing changed, and a repeated search after 1 % of the folders
# changed (bench_listcache marks them changed in the cache file before each
# run: /usr is searched as it stands, never changed). Each has a cache folder
# of its own in the work folder. plocate (Debian: apt-get install plocate)
# answers the same pattern from a database of the tree alone, made once with
# its updatedb; it is timed only, since it lists what the tree held when the
# database was made, hidden names and folders included.
#
# The floor is bench_readdirs, which opens, reads and closes every folder the
# searches read and does nothing else, with each thread count of
# FLOOR_THREADS (default "1 4 16 64"): what no search of the tree can beat.
# Each program's distance to it is the median of its per-round ratios to the
# floor's thread count that was fastest in those rounds (warm and cold apart).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
tree=${BENCH_TREE:-/tmp/trovel-bench-tree}
runs=${RUNS:-7}
cold_runs=${COLD_RUNS:-5}
spec=${SPEC:-*.txt}
system_tree=${SYSTEM_TREE:-/usr}
system_spec=${SYSTEM_SPEC:-*.H}
floor_threads=${FLOOR_THREADS:-1 4 16 64}
tvfind=$build/bin/tvfind
gentree=$build/bin/bench_gentree
readdirs=$build/bin/bench_readdirs
listcache=$build/bin/bench_listcache

for tool in "$tvfind" "$gentree" "$readdirs" "$listcache" /usr/bin/time; do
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
cd "$work"

# tvfind-host: tvfind --host, whose host paths should cost what the plain lines cost.
tools=(tvfind tvfind-host tvfind-first tvfind-again tvfind-1pct find)
if command -v fdfind >/dev/null; then
    tools+=(fd)
else
    echo "fd is not installed (apt-get install fd-find): measuring without it."
fi
if command -v bfs >/dev/null; then
    tools+=(bfs)
else
    echo "bfs is not installed (apt-get install bfs): measuring without it."
fi
if command -v plocate >/dev/null && command -v updatedb >/dev/null; then
    tools+=(plocate)
else
    echo "plocate is not installed (apt-get install plocate): measuring without it."
fi
floors=()
for n in $floor_threads; do floors+=("floor-$n"); done
[ ${#floors[@]} -gt 0 ] || { echo "FLOOR_THREADS names no thread count" >&2; exit 1; }
tools+=("${floors[@]}")
can_drop=0
if [ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
    can_drop=1
else
    echo "Not root (or /proc/sys/vm/drop_caches not writable): cold runs are left out."
fi

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

# The command of each program for the tree in $root and the pattern in $pat.
command_of() {
    case $1 in
        tvfind) cmd=(env "DOSDRIVES=C=$root" "$tvfind" --no-cache "$pat") ;;
        tvfind-host) cmd=(env "DOSDRIVES=C=$root" "$tvfind" --no-cache --host "$pat") ;;
        tvfind-first | tvfind-again | tvfind-1pct)
            cmd=(env "DOSDRIVES=C=$root" "XDG_CACHE_HOME=$work/cache-$1" "$tvfind" --cache "$pat") ;;
        plocate) cmd=(plocate -d "$work/plocate.db" -i "$pat") ;;
        find) cmd=(find "$root" -mindepth 1 -name '.*' -prune -o
                   \( -type f -o \( -type l ! -xtype d \) \) -iname "$pat" -print) ;;
        fd) cmd=(fdfind --no-ignore --glob --ignore-case --type f --type l "$pat" "$root") ;;
        bfs) cmd=(bfs "$root" -mindepth 1 -name '.*' -prune -o
                  \( -type f -o \( -type l ! -xtype d \) \) -iname "$pat" -print) ;;
        floor-*) cmd=("$readdirs" "$root" "${1#floor-}") ;;
    esac
}

# What a run needs beforehand, untimed: the first search with the cache has
# no cache file; the search after 1 % changed finds that many folders changed.
prepare() {
    case $1 in
        tvfind-first) rm -f "$work/cache-$1/trovel/listings" ;;
        tvfind-1pct)
            [ -e "$work/cache-$1/trovel/listings" ] &&
                "$listcache" stale "$work/cache-$1/trovel/listings" 1 ;;
    esac
    return 0
}

# One timed run: wall seconds (shell clock) and peak resident KiB.
measure() {
    command_of "$1"
    local t0=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/rss" "${cmd[@]}" >/dev/null 2>&1
    local t1=$EPOCHREALTIME
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", b - a}') $(cat "$work/rss")"
}

median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# A figure with `digits` decimals, or "-" as it stands.
fmt() { awk -v x="$1" -v d="$2" 'BEGIN {if (x == "-") print x; else printf "%.*f", d, x}'; }

# Rounds of every program in turn; $1 is warm or cold. Each round's times go to
# $work/<mode>.<tool>, one line per round.
rounds() {
    local mode=$1 n=$2
    for name in "${tools[@]}"; do : >"$work/$mode.$name"; done
    for ((i = 0; i < n; i++)); do
        local k=${#tools[@]}
        for ((j = 0; j < k; j++)); do
            local name=${tools[$(((i + j) % k))]}
            prepare "$name"
            [ "$mode" = cold ] && drop_caches
            measure "$name" >>"$work/$mode.$name"
        done
    done
}

# Median of the per-round ratios of two programs' wall times.
ratio() {
    paste -d' ' "$work/$1.$2" "$work/$1.$3" | awk '{ if ($3 > 0) print $1 / $3 }' | median
}

# The floor's thread count whose median time is the lowest in the $1 rounds.
fastest() {
    local name best="" best_time=""
    for name in "${floors[@]}"; do
        local t
        t=$(cut -d' ' -f1 "$work/$1.$name" | median)
        if [ -z "$best" ] || awk -v a="$t" -v b="$best_time" 'BEGIN {exit !(a < b)}'; then
            best=$name best_time=$t
        fi
    done
    echo "$best"
}

bench_tree() {
    local title=$1
    root=$2 pat=$3
    echo
    echo "== $title: $root, '$pat'"
    echo "Checking that tvfind and find report the same files ..."
    command_of tvfind
    "${cmd[@]}" 2>/dev/null | sed -e 's|^C:||' -e 's|\\|/|g' -e "s|^|$root|" |
        LC_ALL=C sort >"$work/tvfind.txt"
    command_of find
    "${cmd[@]}" | LC_ALL=C sort >"$work/find.txt"
    if ! cmp -s "$work/tvfind.txt" "$work/find.txt"; then
        echo "MISMATCH between tvfind and find:" >&2
        diff "$work/tvfind.txt" "$work/find.txt" | head -20 >&2
        exit 1
    fi
    command_of tvfind-host
    "${cmd[@]}" 2>/dev/null | LC_ALL=C sort >"$work/tvfind-host.txt"
    if ! cmp -s "$work/tvfind-host.txt" "$work/find.txt"; then
        echo "MISMATCH between tvfind --host and find:" >&2
        diff "$work/tvfind-host.txt" "$work/find.txt" | head -20 >&2
        exit 1
    fi
    command_of tvfind
    "${cmd[@]}" >"$work/again.txt" 2>/dev/null
    "${cmd[@]}" 2>/dev/null | cmp -s - "$work/again.txt" ||
        { echo "tvfind's output differs between two runs" >&2; exit 1; }
    # With the listing cache: the first search, the repeated one, and the one
    # after 1 % of the folders changed give the bytes of the search without it.
    rm -rf "$work"/cache-*
    for name in tvfind-first tvfind-again tvfind-again tvfind-1pct tvfind-1pct; do
        prepare "$name"
        command_of "$name"
        "${cmd[@]}" 2>/dev/null | cmp -s - "$work/again.txt" ||
            { echo "$name's output differs from tvfind's without the cache" >&2; exit 1; }
    done
    echo "The listing cache: $("$listcache" stats "$work/cache-tvfind-again/trovel/listings")"
    if [[ " ${tools[*]} " == *" plocate "* ]]; then
        updatedb -l 0 -U "$root" -o "$work/plocate.db"
    fi
    echo "Both report $(wc -l <"$work/find.txt") files; tvfind's output is the same on every run."
    for name in fd bfs; do
        [[ " ${tools[*]} " == *" $name "* ]] || continue
        command_of "$name"
        if ! "${cmd[@]}" | LC_ALL=C sort | cmp -s - "$work/find.txt"; then
            echo "MISMATCH between $name and find" >&2
            exit 1
        fi
    done
    for name in "${floors[@]}"; do
        command_of "$name"
        "${cmd[@]}" || { echo "$name could not read every folder" >&2; exit 1; }
    done

    for name in "${tools[@]}"; do prepare "$name"; measure "$name" >/dev/null; done   # warm the cache
    rounds warm "$runs"
    if [ "$can_drop" = 1 ]; then rounds cold "$cold_runs"; fi

    local floor_warm floor_cold=""
    floor_warm=$(fastest warm)
    [ "$can_drop" = 1 ] && floor_cold=$(fastest cold)
    printf '| %-12s | %-8s | %-7s | %-8s | %-8s | %-7s | %-8s | %-8s |\n' program "warm (s)" \
        "to find" "to floor" "cold (s)" "to find" "to floor" "peak MiB"
    printf '|--------------|----------|---------|----------|----------|---------|----------|----------|\n'
    for name in "${tools[@]}"; do
        local wm wr wf cm="-" cr="-" cf="-" rss
        wm=$(cut -d' ' -f1 "$work/warm.$name" | median)
        wr=$(ratio warm "$name" find)
        wf=$(ratio warm "$name" "$floor_warm")
        if [ "$can_drop" = 1 ]; then
            cm=$(cut -d' ' -f1 "$work/cold.$name" | median)
            cr=$(ratio cold "$name" find)
            cf=$(ratio cold "$name" "$floor_cold")
        fi
        rss=$(cat "$work"/*."$name" | cut -d' ' -f2 | sort -n | tail -1)
        printf '| %-12s | %8s | %7s | %8s | %8s | %7s | %8s | %8s |\n' "$name" "$(fmt "$wm" 3)" \
            "$(fmt "$wr" 2)" "$(fmt "$wf" 2)" "$(fmt "$cm" 3)" "$(fmt "$cr" 2)" "$(fmt "$cf" 2)" \
            "$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')"
    done
    echo "The floor: $floor_warm warm$([ -n "$floor_cold" ] && echo ", $floor_cold cold") (its fastest thread count)."
    local first_cold="-" again_cold="-"
    if [ "$can_drop" = 1 ]; then
        first_cold=$(ratio cold tvfind-first tvfind)
        again_cold=$(ratio cold tvfind-again "$floor_cold")
    fi
    echo "The listing cache: first search / tvfind without it: warm $(fmt "$(ratio warm tvfind-first tvfind)" 2), cold $(fmt "$first_cold" 2);" \
        "repeated / find warm $(fmt "$(ratio warm tvfind-again find)" 2);" \
        "repeated cold / floor cold $(fmt "$again_cold" 2);" \
        "after 1 % changed / find warm $(fmt "$(ratio warm tvfind-1pct find)" 2)"
    if [[ " ${tools[*]} " == *" plocate "* ]]; then
        echo "tvfind repeated / plocate: warm $(fmt "$(ratio warm tvfind-again plocate)" 2)"
    fi
    for name in fd bfs; do
        [[ " ${tools[*]} " == *" $name "* ]] || continue
        local cold_ratio="-"
        [ "$can_drop" = 1 ] && cold_ratio=$(ratio cold tvfind "$name")
        echo "tvfind / $name: warm $(fmt "$(ratio warm tvfind "$name")" 2), cold $(fmt "$cold_ratio" 2)"
    done
}

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), $(uname -sr); load now $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$runs warm rounds, $([ "$can_drop" = 1 ] && echo "$cold_runs cold rounds" || echo "no cold rounds"); medians; ratios pair by pair"
bench_tree "Generated tree" "$tree/C" "$spec"
if [ -d "$system_tree" ]; then
    bench_tree "System tree" "$system_tree" "$system_spec"
fi

# A chain of folders DEEP_DEPTH deep (10,000 by default, a file every
# thousandth folder): the walk's peak memory should grow in step with the
# depth, as find's does.
deep_depth=${DEEP_DEPTH:-10000}
deep=$work/deep
mkdir -p "$deep"
perl -e 'chdir $ARGV[0] or die; for my $i (1 .. $ARGV[1]) { mkdir "dir" or die; chdir "dir" or die;
         if ($i % 1000 == 0) { open my $f, ">", "f.txt" or die; close $f } }' "$deep" "$deep_depth"
echo
echo "== A chain of $deep_depth folders: peak memory"
root=$deep pat='*.txt'
for name in tvfind find; do
    printf '%-7s %s MiB\n' "$name" "$(measure "$name" | awk '{printf "%.1f", $2 / 1024}')"
done
rm -rf "$deep"

# The results box of tv: how soon it shows a long list once the search ends.
if [ -x "$build/bin/bench_resultsbox" ]; then
    echo
    echo "== tv's results box, '${BOX_SPEC:-*o*}' on the generated tree"
    if [ -n "${DISPLAY:-}" ]; then
        "$build/bin/bench_resultsbox" "$tree/C" "${BOX_SPEC:-*o*}" 3 || true
    else
        LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" \
            "$build/bin/bench_resultsbox" "$tree/C" "${BOX_SPEC:-*o*}" 3 || true
    fi
fi

#!/bin/sh
# fuzz/run.sh with a relative build folder, as make fuzz gives it, and a
# target that changes its working directory (as the AUTOEXEC target does):
# the corpus and the artifacts still go where they belong. The target is a
# stand-in script that writes into the corpus folder it was given after
# leaving the starting directory.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build-fuzz/bin" "$work/elsewhere"
cat >"$work/build-fuzz/bin/fuzz_probe" <<SCRIPT
#!/bin/sh
cd "$work/elsewhere"
printf 'seed' >"\$1/found" || exit 1
echo 'stat::number_of_executed_units: 3'
SCRIPT
chmod +x "$work/build-fuzz/bin/fuzz_probe"
cd "$work"
if ! "$here/run.sh" build-fuzz 1 probe >"$work/out" 2>&1; then
    cat "$work/out" "$work/build-fuzz/logs/probe.log"
    echo "run.sh failed with a relative build folder"
    exit 1
fi
test -f "$work/build-fuzz/corpus/probe/found" || {
    echo "the target's corpus is not in build-fuzz/corpus/probe"
    exit 1
}
echo "run.sh: corpus kept with a relative build folder"

#!/bin/sh
# Runs every fuzz target for SECONDS seconds each: ./fuzz/run.sh BUILD SECONDS TARGET...
# Each starts from the seed corpus in fuzz/corpus/TARGET; what it adds goes to
# BUILD/corpus/TARGET (the seeds in the repository stay as they are), a crash
# to BUILD/artifacts/. Prints the executions and coverage of each target and
# fails when any target found a crash or a hang.
set -u
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
# An absolute build folder: a target may change its working directory (the
# AUTOEXEC target does, as the installer does), and libFuzzer writes the
# corpus and the artifacts by the paths it was given.
mkdir -p "$1"
build=$(cd "$1" && pwd)
shift 2
# The targets write their files in a scratch folder: in memory when possible,
# where making a file durable costs nothing.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=/dev/shm
    export TMPDIR
fi
mkdir -p "$build/artifacts" "$build/logs"
status=0
summary=""
for t in "$@"; do
    mkdir -p "$build/corpus/$t"
    log="$build/logs/$t.log"
    echo "fuzzing $t for ${seconds}s"
    "$build/bin/fuzz_$t" "$build/corpus/$t" "$here/corpus/$t" \
        -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t-" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    corp=$(echo "$last" | sed -n 's/.* corp: \([0-9]*\).*/\1/p')
    if [ "$rc" -ne 0 ]; then
        status=1
        result="FAILED (see $log)"
        grep -E 'check failed|ERROR: |SUMMARY' "$log" | head -n 5
    else
        result=ok
    fi
    summary="$summary$(printf '%-13s %12s %8s %8s %8s  %s' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result")
"
done
printf '%-13s %12s %8s %8s %8s\n' target executions coverage features corpus
printf '%s' "$summary"
exit $status

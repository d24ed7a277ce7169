#!/bin/bash
# Benchmark: the file finder's start-up with a long specification history.
#
#   bench/history.sh [BUILD_DIR] [LINES] [RUNS]   (default: build, 10000, 5)
#
# Runs build/bin/bench_history, under a virtual X server when there is no
# display. Exit status 1 when LINES history lines make the start-up more than
# 0.2 s slower than an empty history, or a settings file of 2 GiB makes it
# take more than 0.5 s.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
bench=$build/bin/bench_history
[ -x "$bench" ] || { echo "missing $bench (build first: make build)" >&2; exit 1; }

export LC_ALL=C.UTF-8
if [ -n "${DISPLAY:-}" ]; then
    exec "$bench" "${2:-10000}" "${3:-5}"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$bench" "${2:-10000}" "${3:-5}"

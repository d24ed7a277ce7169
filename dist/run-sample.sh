#!/bin/sh
# Runs tvfind on the bundled sample tree: drive C: is dist/sample, which is
# also the start-up directory, so with no settings file there the search
# covers drive C. Builds nothing: pass the build directory that holds bin/tvfind.
#
#   dist/run-sample.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: dist/run-sample.sh BUILD_DIR}
tvfind=$(cd "$build" && pwd)/bin/tvfind
if [ ! -x "$tvfind" ]; then
    echo "run-sample: $tvfind is missing; build first (make build)" >&2
    exit 1
fi

sample=$here/sample
DOSDRIVES="C=$sample"
export DOSDRIVES
cd "$sample"

for spec in '*.TXT' 'README.*'; do
    echo "\$ cd $sample"
    echo "\$ DOSDRIVES='$DOSDRIVES' $tvfind '$spec'"
    "$tvfind" "$spec"
    echo
done

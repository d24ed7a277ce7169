#!/bin/sh
# Builds the distribution disk: BUILD_DIR/disk/ with the installer, the file
# finder (when it has been built), INSTALL.DAT and README.TXT. Builds no
# program: pass the build directory that holds bin/install.
#
#   dist/make-disk.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: dist/make-disk.sh BUILD_DIR}" && pwd)
disk=$build/disk

if [ ! -x "$build/bin/install" ]; then
    echo "make-disk: $build/bin/install is missing; build first (make build)" >&2
    exit 1
fi

rm -rf "$disk"
mkdir -p "$disk"
cp -p "$build/bin/install" "$disk/install"
if [ -x "$build/bin/tv" ]; then
    cp -p "$build/bin/tv" "$disk/tv"
else
    echo "make-disk: $build/bin/tv is not built; the disk holds no file finder" >&2
fi
# INSTALL.DAT is a DOS text file: lines end in CR LF.
sed 's/\r*$/\r/' "$here/INSTALL.DAT" >"$disk/INSTALL.DAT"
cp "$here/README.TXT" "$disk/README.TXT"
echo "make-disk: distribution disk in $disk"

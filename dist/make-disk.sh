#!/bin/sh
# Builds the distribution disk: DISK_DIR (BUILD_DIR/disk unless given) with the
# installer, the file finder and its command-line search (when they have been
# built), INSTALL.DAT and README.TXT. The programs go on the disk stripped, and
# the disk must fit a 1.44 MB floppy. Builds no program: pass the build
# directory that holds bin/install.
#
#   dist/make-disk.sh BUILD_DIR [DISK_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: dist/make-disk.sh BUILD_DIR [DISK_DIR]}" && pwd)
disk=${2:-$build/disk}
# The data area of a 1.44 MB floppy (FAT12, 2847 sectors of 512 bytes).
# DISK_BYTES sets another limit, for programs built with the sanitizers'
# checks, which no user gets.
floppy=${DISK_BYTES:-1457664}

if [ ! -x "$build/bin/install" ]; then
    echo "make-disk: $build/bin/install is missing; build first (make build)" >&2
    exit 1
fi

# A program as the disk holds it: without the build's symbols and debug
# information, which users never need and which would fill several floppies.
put_program() {
    strip --strip-all -o "$disk/$1" "$build/bin/$1"
    chmod 755 "$disk/$1"
}

rm -rf "$disk"
mkdir -p "$disk"
put_program install
for program in tv tvfind; do
    if [ -x "$build/bin/$program" ]; then
        put_program "$program"
    else
        echo "make-disk: $build/bin/$program is not built; the disk holds no $program" >&2
    fi
done
# INSTALL.DAT is a DOS text file: lines end in CR LF.
sed 's/\r*$/\r/' "$here/INSTALL.DAT" >"$disk/INSTALL.DAT"
cp "$here/README.TXT" "$disk/README.TXT"

# Each file takes whole sectors on the floppy.
used=0
for f in "$disk"/*; do
    size=$(stat -c %s "$f")
    used=$((used + (size + 511) / 512 * 512))
done
if [ "$used" -gt "$floppy" ]; then
    echo "make-disk: the disk takes $used bytes; a 1.44 MB floppy holds $floppy" >&2
    exit 1
fi
echo "make-disk: distribution disk in $disk ($used of $floppy bytes of a 1.44 MB floppy)"

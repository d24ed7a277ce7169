#!/bin/sh
# Installs the product as a user first meets it: builds the distribution disk,
# maps A: to it and C: to a fresh sandbox folder with an AUTOEXEC.BAT to
# extend, and starts the installer from A: in this terminal. Everything is
# written under BUILD_DIR. When the installation ends in the new directory and
# a display is available, the installed file finder starts there, on the
# machine's own drives.
#
#   dist/run-install.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: dist/run-install.sh BUILD_DIR}" && pwd)

"$here/make-disk.sh" "$build"
disk=$build/disk
sandbox=$build/sandbox
rm -rf "$sandbox"
mkdir -p "$sandbox/c"
printf '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n' >"$sandbox/c/AUTOEXEC.BAT"
cwdfile=$sandbox/install-cwd

echo "A: is $disk"
echo "C: is $sandbox/c"
(
    cd "$disk"
    DOSDRIVES="A=$disk;C=$sandbox/c" INSTALL_CWD_FILE="$cwdfile" ./install
)

dir=$(cat "$cwdfile" 2>/dev/null || true)
if [ -z "$dir" ] || [ "$dir" = "$disk" ] || [ ! -x "$dir/tv" ]; then
    echo "run-install: no installed file finder to start"
    exit 0
fi
echo "Installed into $dir"
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: start the file finder yourself with  cd '$dir' && ./tv"
    exit 0
fi
cd "$dir"
unset DOSDRIVES
exec ./tv

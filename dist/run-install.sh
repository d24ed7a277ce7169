#!/bin/sh
# Installs the product as a user first meets it: builds the distribution disk,
# maps A: to it and C: to a fresh sandbox folder with an AUTOEXEC.BAT to
# extend, and starts the installer from A: in this terminal. Everything is
# written under BUILD_DIR. When the installation ends in the new directory, it
# shows what was installed; with a display the installed file finder then
# starts there, on the machine's own drives, and without one it says how to
# search from the terminal with tvfind.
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
echo "Installed into $dir:"
(cd "$dir" && ls -l) | sed 1d
printf '%s\n' "C:\\AUTOEXEC.BAT is $sandbox/c/AUTOEXEC.BAT"
if [ -z "${DISPLAY:-}" ]; then
    # tv is a window program: without a display it can only refuse to start.
    cat <<EOF
The file finder tv needs a graphical session, and this terminal has no display
(DISPLAY is not set). In a desktop session, start it with:
  cd '$dir' && ./tv
From this terminal, tvfind runs the same search; for example every *.TXT file
on the sandbox drive C:
  DOSDRIVES='C=$sandbox/c' '$build/bin/tvfind' --drives C '*.TXT'
and on this machine's drives (C: is /), from any directory:
  '$build/bin/tvfind' '*.TXT'
EOF
    exit 0
fi
cd "$dir"
unset DOSDRIVES
exec ./tv

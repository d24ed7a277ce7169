#!/bin/sh
# check-package.sh BUILD [CPACK]: makes the Debian package from the build tree
# BUILD into a temporary folder and checks it: exactly the expected files, the
# programs executable, dependencies worked out from the programs' libraries,
# the desktop entry and metainfo as packaged pass their validators, the
# changelog names the package's version (and, on Debian, the release it was
# built for), and the programs are stripped of their .comment section.
set -eu
build=$1
cpack=${2:-cpack}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*"; exit 1; }

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack failed"
fi
deb=$(ls "$work"/out/*.deb)
[ "$(basename "$deb")" = "trovel_$(dpkg-deb -f "$deb" Version)_$(dpkg-deb -f "$deb" Architecture).deb" ] ||
    fail "unexpected file name $(basename "$deb")"

cat >"$work/expected" <<'LIST'
./usr/bin/tv
./usr/bin/tvfind
./usr/share/applications/tv.desktop
./usr/share/doc/trovel/changelog.gz
./usr/share/doc/trovel/copyright
./usr/share/lintian/overrides/trovel
./usr/share/icons/hicolor/128x128/apps/tv.png
./usr/share/icons/hicolor/16x16/apps/tv.png
./usr/share/icons/hicolor/24x24/apps/tv.png
./usr/share/icons/hicolor/256x256/apps/tv.png
./usr/share/icons/hicolor/32x32/apps/tv.png
./usr/share/icons/hicolor/48x48/apps/tv.png
./usr/share/icons/hicolor/64x64/apps/tv.png
./usr/share/man/man1/tv.1.gz
./usr/share/man/man1/tvfind.1.gz
./usr/share/metainfo/com.velmar.trovel.metainfo.xml
./usr/share/pixmaps/tv.xpm
LIST
# Regular files only (directories end in "/").
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort >"$work/files"
LC_ALL=C sort -o "$work/expected" "$work/expected"
if ! diff -u "$work/expected" "$work/files"; then
    fail "the file list differs from the expected one (- expected, + packaged)"
fi

for program in tv tvfind; do
    dpkg-deb -c "$deb" | grep -q "^-rwxr-xr-x .* \./usr/bin/$program\$" ||
        fail "/usr/bin/$program is not an executable file"
done

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libwxgtk3.2; do
    case "$depends" in
    *"$library"*) ;;
    *) fail "Depends ($depends) names no $library" ;;
    esac
done

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/tv.desktop" ||
    fail "the packaged desktop entry is not valid"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.velmar.trovel.metainfo.xml" ||
    fail "the packaged metainfo is not valid"
version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$work/root/usr/share/doc/trovel/changelog.gz" >"$work/changelog"
logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$logged" = "$version" ] || fail "the changelog's latest entry is $logged, the package $version"
# Built on Debian, the version and the changelog name the release whose
# library names the dependencies are.
if [ -r /etc/os-release ] && . /etc/os-release && [ "${ID:-}" = debian ] && [ -n "${VERSION_ID:-}" ]; then
    case $version in
    *+deb"$VERSION_ID") ;;
    *) fail "the version $version does not name Debian $VERSION_ID" ;;
    esac
    release=$(dpkg-parsechangelog -l "$work/changelog" -S Distribution)
    [ "$release" = "$VERSION_CODENAME" ] ||
        fail "the changelog's latest entry is for $release, not $VERSION_CODENAME"
fi
for program in tv tvfind; do
    if readelf -S -W "$work/root/usr/bin/$program" | grep -q ' \.comment '; then
        fail "/usr/bin/$program keeps its .comment section"
    fi
done
for size in 16 24 32 48 64 128 256; do
    header=$(od -An -tx1 -j16 -N8 "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/tv.png" | tr -d ' \n')
    want=$(printf '%08x%08x' "$size" "$size")
    [ "$header" = "$want" ] || fail "the ${size}x${size} icon is $header, not $want"
done
echo "package: $(basename "$deb") holds what it should; Depends: $depends"

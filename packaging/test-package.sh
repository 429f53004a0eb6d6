#!/usr/bin/env bash
# Installs the Debian package with apt-get, checks what it installed and that the installed
# program runs, then removes the package again. Needs root (or sudo).
#
#   test-package.sh PATH/quillory_1.1.2_amd64.deb
set -euo pipefail
deb=$(realpath "$1")
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
fail() { echo "package test: FAIL: $*" >&2; exit 1; }

[ "$(basename "$deb")" = quillory_1.1.2_amd64.deb ] || fail "unexpected file name $deb"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/quillory ./usr/lib/quillory/quillory ./usr/share/applications/quillory.desktop \
    ./usr/share/icons/hicolor/48x48/apps/quillory.png \
    ./usr/share/icons/hicolor/scalable/apps/quillory.svg ./usr/share/man/man1/quillory.1.gz; do
    grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
done

remove() { "${sudo[@]}" apt-get remove -y -q quillory >/dev/null 2>&1 || true; }
trap remove EXIT
"${sudo[@]}" apt-get install -y -q --no-install-recommends "$deb" >/dev/null
[ "$(command -v quillory)" = /usr/bin/quillory ] || fail "quillory is not /usr/bin/quillory"
version=$(quillory --version)
[ "$version" = "Quillory 1.1.2.220509" ] || fail "installed quillory --version said '$version'"

sample=$(mktemp)
printf 'first\nsecond\nthird\nfourth\n' >"$sample"
head_lines=$(quillory head "$sample" --from 2 --lines 2)
rm -f "$sample"
[ "$head_lines" = $'second\nthird' ] || fail "installed quillory head printed '$head_lines'"
[ "$(man -w quillory)" = /usr/share/man/man1/quillory.1.gz ] || fail "man -w quillory"

trap - EXIT
"${sudo[@]}" apt-get remove -y -q quillory >/dev/null
[ ! -e /usr/bin/quillory ] || fail "/usr/bin/quillory is still there after the removal"
[ ! -e /usr/lib/quillory ] || fail "/usr/lib/quillory is still there after the removal"
echo "package test: ok: $(basename "$deb") installed, ran --version and head, removed"

#!/usr/bin/env bash
# `cmake --install` of a build folder puts the program, the desktop entry, the icons and the
# manual page in the standard places under the prefix, and the installed program runs.
#
#   install-tree.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
fail() { echo "FAIL: $*"; status=1; }

[ -x "$prefix/bin/quillory" ] || fail "no executable bin/quillory"
version=$("$prefix/bin/quillory" --version) || fail "installed quillory --version failed"
[ "$version" = "Quillory 1.1.2.220509" ] || fail "installed quillory --version said '$version'"
# The window is a program of its own, so that a command-line run loads no GUI library.
viewer=$prefix/lib/quillory/quillory
[ -x "$viewer" ] || fail "no viewer lib/quillory/quillory"
gui_libraries=$(readelf -d "$prefix/bin/quillory" | grep -o 'NEEDED.*libQt[^]]*' || true)
[ -z "$gui_libraries" ] || fail "bin/quillory links GUI libraries: $gui_libraries"

desktop=$prefix/share/applications/quillory.desktop
[ -f "$desktop" ] || fail "no share/applications/quillory.desktop"
value() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(value Name)" = Quillory ] || fail "desktop entry Name is '$(value Name)'"
[ "$(value Categories)" = "Utility;TextTools;Viewer;" ] || fail "Categories: '$(value Categories)'"
expected_types="text/plain;text/csv;text/tab-separated-values;application/json;application/xml;"
expected_types+="application/sql;text/x-log;"
[ "$(value MimeType)" = "$expected_types" ] || fail "MimeType: '$(value MimeType)'"
exec_program=$(value Exec | awk '{print $1}')
[ -x "$prefix/bin/$exec_program" ] || fail "Exec names '$exec_program', not an installed program"
# A file manager runs the entry's Exec with the chosen file for %f. That must start the viewer
# (it keeps running) and not a command-line run (which ends at once, without a window).
chosen="$root/chosen file.log"
printf 'one\ntwo\n' >"$chosen"
exec_arguments=$(value Exec | awk '{$1 = ""; print}' | xargs)
[ "$exec_arguments" = "%f" ] || fail "Exec passes '$exec_arguments', not '%f'"
viewer_status=0
env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" QUILLORY_SITE_URL=http://127.0.0.1:1 \
    timeout 5 "$prefix/bin/$exec_program" "$chosen" >"$root/viewer.out" 2>&1 ||
    viewer_status=$?
[ "$viewer_status" = 124 ] ||
    fail "Exec with a file ended with status $viewer_status instead of showing the viewer:" \
        "$(cat "$root/viewer.out")"

# Without its viewer the program says so and fails, instead of showing nothing.
mv "$viewer" "$viewer.away"
missing_status=0
missing_message=$("$prefix/bin/quillory" "$chosen" 2>&1) || missing_status=$?
mv "$viewer.away" "$viewer"
[ "$missing_status" = 1 ] || fail "a missing viewer gave status $missing_status"
[[ "$missing_message" == "quillory: cannot start the viewer ($prefix/bin/lib/quillory/quillory: "* ]] ||
    fail "a missing viewer was reported as '$missing_message'"

icon=$(value Icon)
for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$png" ]; then
        fail "no icon $png"
    elif ! file -b "$png" | grep -q "^PNG image data, $size x $size,"; then
        fail "$png is $(file -b "$png")"
    fi
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"

manual=$prefix/share/man/man1/quillory.1.gz
if [ ! -f "$manual" ]; then
    fail "no share/man/man1/quillory.1.gz"
elif ! MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -q 'quillory - viewer for text files'; then
    fail "the installed manual page does not render its NAME"
fi

[ $status -eq 0 ] && echo "ok: installed $(find "$root" -type f | wc -l) files under $prefix"
exit $status

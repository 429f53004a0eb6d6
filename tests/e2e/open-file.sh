#!/usr/bin/env bash
# Drives the real program as a user would, inside an X server of its own (DISPLAY
# names it): waits for the main window, presses Ctrl+O, types the file's path into the open
# dialog, presses Enter, waits for the title to name the file, and takes screenshots of the
# whole screen before the open and once the status bar was written.
#
#   open-file.sh PROGRAM FILE OUTDIR
#
# Prints "geometry X Y WIDTH HEIGHT" of the main window and "title TEXT" after the open;
# writes OUTDIR/before.png and OUTDIR/after.png. Exit status 0 when every step was seen.
set -u
program=$1 file=$2 outdir=$3

fail() { echo "error: $*"; kill "$pid" 2>/dev/null; exit 1; }

# Polls a command until it prints something, for up to the given tenths of a second.
poll() {
    local tenths=$1 result
    shift
    for _ in $(seq 1 "$tenths"); do
        result=$("$@" 2>/dev/null) && [ -n "$result" ] && { echo "$result"; return 0; }
        sleep 0.1
    done
    return 1
}

"$program" &
pid=$!
main=$(poll 600 xdotool search --onlyvisible --name '^Quillory$') || fail "no main window"
main=$(echo "$main" | head -1)
eval "$(xdotool getwindowgeometry --shell "$main")"
echo "geometry $X $Y $WIDTH $HEIGHT"
xdotool windowfocus --sync "$main"
sleep 1 # painted
import -window root "$outdir/before.png"

xdotool key --clearmodifiers ctrl+o
others() { xdotool search --onlyvisible --name '.' | grep -vx "$main"; }
dialog=$(poll 300 others) || fail "no open dialog"
dialog=$(echo "$dialog" | head -1)
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type --delay 10 "$file"
xdotool key Return

titled() { name=$(xdotool getwindowname "$main") && [ "$name" != "Quillory" ] && echo "$name"; }
title=$(poll 600 titled) || fail "the title never named a file"
echo "title $title"

# The title names the file once it is counted and its lines read; the window paints them
# after that: wait until the status bar's first panel shows text (a dark pixel in the
# window's bottom 22 rows) and the view shows lines (over 1% of its pixels dark).
status_written() {
    import -window root "$outdir/after.png" &&
        convert "$outdir/after.png" -crop "600x22+$X+$((Y + HEIGHT - 22))" \
            -format '%[fx:minima.intensity < 0.5 ? 1 : 0]' info: | grep -qx 1 &&
        convert "$outdir/after.png" -crop "900x400+$((X + 10))+$((Y + 60))" -colorspace Gray \
            -threshold 50% -format '%[fx:mean < 0.99 ? 1 : 0]' info: | grep -x 1
}
poll 300 status_written >/dev/null || fail "the status bar was never written"
kill "$pid"
wait "$pid" 2>/dev/null
exit 0

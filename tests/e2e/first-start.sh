#!/usr/bin/env bash
# first-start.sh QUILLORY: run inside an X server (DISPLAY set). Starts the program, prints
# "window SECONDS" (the clock's time) once its main window is on screen, then ends it.
set -u
quillory=$1
QT_QPA_PLATFORM=xcb "$quillory" &
pid=$!
shown=""
for _ in $(seq 600); do
    if xdotool search --onlyvisible --name '^Quillory$' >/dev/null 2>&1; then
        shown=$(date +%s.%N)
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ -n "$shown" ] || { echo "no window"; exit 1; }
echo "window $shown"

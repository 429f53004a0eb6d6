#!/usr/bin/env bash
# How long the viewer's process lives on after its window closes by File > Exit, while work
# runs in the background: the line index of a large log being made, Find All of a pattern that
# backtracks without end, and the update check waiting for a site that never answers. Real
# keys under Xvfb (xdotool); the process should be gone within 0.3 s.
#
# usage: bench/exit_time.sh [BUILD_DIR] [LOG]
#   BUILD_DIR holds the program (default: build); LOG is a large log (default: the 1 GiB log
#   of $TMPDIR/quillory-bench, made by bench_make_log when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${TMPDIR:-/tmp}/quillory-bench
log=${2:-$work/log-1GiB.txt}
program=$build/quillory
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
for tool in xvfb-run xdotool; do
    command -v $tool >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$work"
[ -s "$log" ] || "$build/bench/bench_make_log" "$log" 1073741824 >/dev/null

if [ -z "${QUILLORY_EXIT_BENCH_INNER:-}" ]; then
    export QUILLORY_EXIT_BENCH_INNER=1
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$build" "$log"
fi

# A site that takes the connection and never answers: the update check waits on it.
python3 -c '
import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
while True:
    c, _ = s.accept(); held.append(c)
' >"$work/silent-port" &
silent=$!
trap 'kill $silent 2>/dev/null' EXIT
while [ ! -s "$work/silent-port" ]; do sleep 0.05; done
port=$(cat "$work/silent-port")

# One round: the program opens the log, the keys given run, then File > Exit; prints the
# seconds from the Exit keys to the window gone and to the process gone.
round() {
    local what=$1 wait=$2 mode=$3
    shift 3
    local config cache
    config=$(mktemp -d) cache=$(mktemp -d)
    mkdir -p "$config/Quillory"
    printf '[Window]\nLoadType=%s\n' "$mode" >"$config/Quillory/conf.ini"
    XDG_CONFIG_HOME=$config XDG_CACHE_HOME=$cache QUILLORY_SITE_URL=http://127.0.0.1:$port \
        "$program" "$log" >/dev/null 2>&1 &
    local pid=$! window=
    for _ in $(seq 100); do
        window=$(xdotool search --pid $pid --onlyvisible --name Quillory 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        sleep 0.05
    done
    [ -n "$window" ] || { echo "  $what: no window" >&2; kill $pid; return; }
    xdotool windowfocus --sync "$window"
    for keys in "$@"; do
        case $keys in
        type:*) xdotool type --window "$window" "${keys#type:}" ;;
        *) xdotool key --window "$window" $keys ;;
        esac
        sleep 0.2
    done
    sleep "$wait"
    xdotool key --window "$window" alt+f
    sleep 0.3
    local start gone ended
    start=$(date +%s.%N)
    xdotool key --window "$window" x 2>/dev/null || true # the window may go before the key is up
    for _ in $(seq 3000); do
        xdotool search --pid $pid --onlyvisible --name Quillory >/dev/null 2>&1 || break
        sleep 0.01
    done
    gone=$(date +%s.%N)
    for _ in $(seq 3000); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.01
    done
    ended=$(date +%s.%N)
    kill -9 $pid 2>/dev/null && echo "  (still running 30 s after its window: killed)"
    wait $pid 2>/dev/null || true
    printf '  %-58s window gone %5.2f s, process gone %5.2f s after it\n' "$what" \
        "$(echo "$gone - $start" | bc)" "$(echo "$ended - $gone" | bc)"
    rm -rf "$config" "$cache"
}

echo "exit while work runs ($(du -h "$log" | cut -f1) log; goal: process gone within 0.3 s):"
round "nothing running" 2 "Begin To End"
round "update check waiting for a silent site" 0.3 "Begin To End"
round "Whole File: the line index being made" 0 "Whole File"
# Tab Tab space: the find bar's "Regular expression" box; Alt+E L: Edit > Find All.
round "Find All of ([^ ]+ )*[0-9]+x (regular expression)" 1 "Begin To End" \
    ctrl+f "type:([^ ]+ )*[0-9]+x" Tab Tab space alt+e l

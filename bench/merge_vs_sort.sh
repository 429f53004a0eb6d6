#!/usr/bin/env bash
# quillory merge --no-filename of two 1.1 GiB logs beside LC_ALL=C sort -m -s -k1,2 of the same
# files, whole processes in one hyperfine run, both writing to a file; then the two outputs
# compared byte for byte, and the peak memory of each from /usr/bin/time. The second log is the
# first with every time half a minute later, so that the two interleave line by line.
# Goal: quillory / sort <= 1.0, the same output.
# BENCH_RUNS (default 5) and BENCH_WARMUP (default 1) set hyperfine's runs and warm-up runs.
#
# usage: bench/merge_vs_sort.sh [BUILD_DIR] [WORK_DIR] [LOG]
#   BUILD_DIR holds the program (default: build, a Release build); WORK_DIR keeps the second
#   log and the outputs (default: $TMPDIR/quillory-merge-bench, about 4.5 GiB); LOG is a log
#   whose lines all start with an ISO time "YYYY-MM-DD HH:MM:SS" (default: /tmp/bench-1g.log,
#   else WORK_DIR/log-1GiB.txt made by bench/make-log.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/quillory-merge-bench}
log=${3:-/tmp/bench-1g.log}
program=$build/quillory
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
command -v hyperfine >/dev/null ||
    { echo "hyperfine is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package time)" >&2; exit 1; }
mkdir -p "$work"
if [ ! -s "$log" ]; then
    log=$work/log-1GiB.txt
    [ -s "$log" ] || { "$root/bench/make-log.sh" 1181116006 > "$log.partial"; mv "$log.partial" "$log"; }
fi
later=$work/later-1GiB.txt
if [ ! -s "$later" ]; then
    echo "making $later"
    sed -E 's/^([0-9-]{10} [0-9]{2}:[0-9]{2}):[0-9]{2}/\1:30/' "$log" > "$later.partial"
    mv "$later.partial" "$later"
fi
cat "$log" "$later" > /dev/null # into the page cache

ours=$work/merged-quillory.txt
theirs=$work/merged-sort.txt
hyperfine --runs "${BENCH_RUNS:-5}" --warmup "${BENCH_WARMUP:-1}" \
    -n "quillory merge" "$program merge --no-filename '$log' '$later' > '$ours'" \
    -n "sort -m" "LC_ALL=C sort -m -s -k1,2 '$log' '$later' > '$theirs'"
if cmp -s "$ours" "$theirs"; then
    echo "outputs: the same ($(stat -c %s "$ours") bytes)"
else
    echo "outputs DIFFER: $(cmp "$ours" "$theirs" | head -1)"
    status=1
fi
for run in "$program merge --no-filename $log $later" "env LC_ALL=C sort -m -s -k1,2 $log $later"; do
    /usr/bin/time -f "peak memory %M KiB: $run" $run > /dev/null
done
rm -f "$ours" "$theirs"
exit "${status:-0}"

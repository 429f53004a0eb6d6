#!/usr/bin/env bash
# The command-line run on a gzip log against zcat piped into the tools, whole processes side by
# side in one hyperfine run each, the files in the page cache:
#   count  quillory count --exact LOG.gz, no kept index (the seek index and the line index are
#          made and kept each run)                        vs  zcat LOG.gz | wc -l
#   count  the same with the seek index kept (the line index made each run)
#   count  the same with both kept
#   grep   quillory grep -n PATTERN LOG.gz > out, no kept index, then with the seek index kept
#                                                         vs  zcat LOG.gz | grep -n PATTERN > out
#   head   quillory head LOG.gz --from N --lines 50, N near the end, both indexes kept
#                                                         vs  zcat LOG.gz | tail -n +N | head -n 50
# then the peak memory (largest resident set, /usr/bin/time) of each quillory command, and the
# seek index's size against the compressed size. Every output is checked equal to the tools'.
# Goals (quillory / tools): exact count <= 1.0 without a kept index, <= 0.6 with one; grep
# <= 1.0; head <= 0.05; seek index < 1% of the compressed size; memory < 200 MiB.
# BENCH_RUNS (default 5) sets hyperfine's runs; BENCH_FORMAT (gzip, the default, or bzip2, xz,
# zstd) the format, whose own tool (bzcat, xzcat, zstdcat) then stands for zcat;
# BENCH_COMPRESSOR (default "gzip -6", "bzip2 -9", "xz -T0 -6", "zstd -q -T0 -3") makes the
# compressed file ("pigz -6" is quicker for a log of 10 GiB; "pzstd -q -p 8 -3" writes zstd
# frames to restart at, where zstd writes one frame, whose text is kept decoded; "xz -T0"
# writes blocks of 24 MiB to restart at). The compressed file is kept in WORK_DIR by name: remove
# it to make it with another compressor.
#
# usage: bench/compressed_vs_zcat.sh [BUILD_DIR] [WORK_DIR] [LOG]
#   BUILD_DIR holds the program (default: build, a Release build); WORK_DIR keeps LOG.gz between
#   runs (default: $TMPDIR/quillory-bench); LOG is the text to compress (default: a 1.1 GiB log
#   made by bench/make-log.sh in WORK_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/quillory-bench}
program=$build/quillory
runs=${BENCH_RUNS:-5}
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
command -v hyperfine >/dev/null ||
    { echo "hyperfine is missing (scripts/install-deps.sh)" >&2; exit 1; }
mkdir -p "$work"
log=${3:-$work/log-1GiB.txt}
if [ ! -s "$log" ]; then
    echo "making $log"
    "$root/bench/make-log.sh" 1181116006 > "$log.partial"
    mv "$log.partial" "$log"
fi
format=${BENCH_FORMAT:-gzip}
case $format in
    gzip) suffix=gz compressor="gzip -6" zcat=zcat ;;
    bzip2) suffix=bz2 compressor="bzip2 -9" zcat=bzcat ;;
    xz) suffix=xz compressor="xz -T0 -6" zcat=xzcat ;;
    zstd) suffix=zst compressor="zstd -q -T0 -3" zcat=zstdcat ;;
    *) echo "BENCH_FORMAT is gzip, bzip2, xz or zstd" >&2; exit 2 ;;
esac
compressor=${BENCH_COMPRESSOR:-$compressor}
gz=$work/$(basename "$log").$suffix
if [ ! -s "$gz" ] || [ "$gz" -ot "$log" ]; then
    echo "compressing $log with $compressor"
    $compressor -c "$log" > "$gz.partial"
    mv "$gz.partial" "$gz"
fi
cache=$work/compressed-cache
export XDG_CACHE_HOME=$cache
kept=$cache/Quillory
pattern='timeout.*WARN$'
cat "$gz" > /dev/null

ratio() { # name, quillory's mean, the tools' mean (from hyperfine's JSON)
    python3 -c "import json,sys
a=json.load(open(sys.argv[1]))['results']
print(f'{sys.argv[2]:<44} {a[0][\"mean\"]:8.3f} s vs {a[1][\"mean\"]:8.3f} s  = {a[0][\"mean\"]/a[1][\"mean\"]:.3f} x')" \
        "$1" "$2"
}
compare() { # name, prepare, quillory command, tools command
    hyperfine --style basic --runs "$runs" --warmup 1 --prepare "$2" --export-json "$work/h.json" \
        "$3" "$4" > /dev/null
    ratio "$work/h.json" "$1"
}

lines=$($zcat "$gz" | wc -l)
[ "$("$program" count --exact "$gz")" = "$lines" ] || { echo "count differs from $zcat | wc -l" >&2; exit 1; }
compare "count --exact, nothing kept" "rm -rf $cache" "$program count --exact $gz" "$zcat $gz | wc -l"
compare "count --exact, seek index kept" "rm -f $kept/*.qlidx" "$program count --exact $gz" \
    "$zcat $gz | wc -l"
compare "count --exact, both kept" "true" "$program count --exact $gz" "$zcat $gz | wc -l"

"$program" grep -n "$pattern" "$gz" > "$work/ours.txt" || true
$zcat "$gz" | grep -n "$pattern" > "$work/theirs.txt" || true
cmp -s "$work/ours.txt" "$work/theirs.txt" || { echo "grep output differs from $zcat | grep -n" >&2; exit 1; }
compare "grep -n, nothing kept" "rm -rf $cache" "$program grep -n '$pattern' $gz > $work/ours.txt" \
    "$zcat $gz | grep -n '$pattern' > $work/theirs.txt"
compare "grep -n, seek index kept" "true" "$program grep -n '$pattern' $gz > $work/ours.txt" \
    "$zcat $gz | grep -n '$pattern' > $work/theirs.txt"

"$program" count --exact "$gz" > /dev/null
from=$((lines - 100))
[ "$("$program" head "$gz" --from $from --lines 50)" = "$($zcat "$gz" | tail -n +$from | head -n 50)" ] ||
    { echo "head differs from $zcat | tail | head" >&2; exit 1; }
compare "head --from $from --lines 50, both kept" "true" \
    "$program head $gz --from $from --lines 50" "$zcat $gz | tail -n +$from | head -n 50"

memory() { # name, command...
    local name=$1
    shift
    /usr/bin/time -f "%M" -o "$work/mem.txt" "$@" > /dev/null || true
    awk -v name="peak memory, $name" '{ printf "%-44s %8.1f MiB\n", name, $1 / 1024 }' "$work/mem.txt"
}
rm -rf "$cache"
memory "count --exact, nothing kept" "$program" count --exact "$gz"
memory "grep -n, kept" "$program" grep -n "$pattern" "$gz"
memory "head near the end, kept" "$program" head "$gz" --from $from --lines 50
seek=$(stat -c %s "$kept"/*.qlseek)
stored=$(stat -c %s "$gz")
python3 -c "import sys; s,c=int(sys.argv[1]),int(sys.argv[2]); print(f'seek index {s} bytes, compressed file {c} bytes: {100*s/c:.2f} %')" "$seek" "$stored"

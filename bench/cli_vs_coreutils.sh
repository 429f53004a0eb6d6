#!/usr/bin/env bash
# The command-line run against coreutils, whole processes side by side in one hyperfine run
# each, on files in the page cache:
#   head   quillory head FILE --from 5000000 --lines 100   vs  tail -n +5000000 FILE | head -n 100
#   tail   quillory tail FILE --buffer 100M --lines 100    vs  tail -c 104857600 FILE | tail -n 100
#   tail   quillory tail FILE --buffer 100M --lines 0      vs  tail -c 104857600 FILE
#   tail   quillory tail FILE --buffer 100M --lines 100 of the UTF-16 file
#                                                          vs  tail -c 104857600 FILE | iconv | tail
#   count  quillory count FILE (256 MiB UTF-8)             vs  wc -l FILE
#   count  quillory count FILE (256 MiB UTF-16)            vs  wc -l FILE
#   count  quillory count --exact FILE (1.1 GiB, no kept index: the whole line index is made
#          and kept each run)                              vs  wc -l FILE
#   head   quillory head BIG --from N --lines 50, the last lines of a 10 GiB log, through its
#          kept line index                                 vs  tail -n +N BIG | head -n 50
# and the peak memory (largest resident set) of every command, from /usr/bin/time; then the
# size of the kept indexes and the peak memory of indexing the 10 GiB log.
# Goals (quillory / coreutils): head <= 1.0, tail <= 0.3, whole tail <= 2.0 with a peak memory
# of at most 1.2 x the 100 MiB buffer, UTF-16 tail <= 0.3, count UTF-8 <= 1.0, UTF-16 <= 1.5,
# exact count <= 1.0, head through the kept index <= 0.02.
# BENCH_ONLY="tail-whole tail-utf16" runs only the comparisons named; BENCH_RUNS (default 20)
# and BENCH_WARMUP (default 3) set hyperfine's runs and warm-up runs. hyperfine runs one
# command's runs, then the other's, so a load that changes between them tilts the ratio; each
# count is therefore also run in turn with wc -l (BENCH_RUNS times each), which gives the median
# wall time and the mean processor time of both.
#
# usage: bench/cli_vs_coreutils.sh [BUILD_DIR] [WORK_DIR] [BIG_LOG]
#   BUILD_DIR holds the program (default: build, a Release build); WORK_DIR keeps the
#   generated files between runs (default: $TMPDIR/quillory-bench, about 1.6 GiB); BIG_LOG is
#   a log of about 10 GiB (default: WORK_DIR/log-10GiB.txt; the comparisons on it are left
#   out when there is none: build/bench/bench_make_log FILE 10737418240 makes one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/quillory-bench}
program=$build/quillory
runs=${BENCH_RUNS:-20}
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
command -v hyperfine >/dev/null ||
    { echo "hyperfine is missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package time)" >&2; exit 1; }
mkdir -p "$work"

log=$work/log-1GiB.txt
log256=$work/log-256MiB.txt
utf16=$work/utf16-256MiB.txt

if [ ! -s "$log" ]; then
    echo "making $log"
    "$root/bench/make-log.sh" 1181116006 > "$log.partial" # 1.1 GiB
    mv "$log.partial" "$log"
fi
if [ ! -s "$log256" ]; then
    # At most 256 MiB, cut at a line end: counted exactly.
    head -c 268435456 "$log" | sed '$d' > "$log256"
fi
if [ ! -s "$utf16" ]; then
    # 128 MiB of the log as UTF-16LE with a byte-order mark: about 256 MiB.
    { printf '\xff\xfe'; head -c 134217728 "$log" | sed '$d' | iconv -f UTF-8 -t UTF-16LE; } \
        > "$utf16"
fi
cat "$log" "$log256" "$utf16" > /dev/null # into the page cache

echo "files: $(du -h "$log" | cut -f1) $(wc -l < "$log") lines;" \
     "$(stat -c %s "$log256") bytes UTF-8; $(stat -c %s "$utf16") bytes UTF-16"
echo "program: $program"
echo

results=$work/results
mkdir -p "$results"

# side_by_side NAME GOAL QUILLORY_COMMAND COREUTILS_COMMAND [RUNS]
side_by_side() {
    local name=$1 goal=$2 ours=$3 theirs=$4 caseRuns=${5:-$runs}
    if [ -n "${BENCH_ONLY:-}" ] && ! [[ " $BENCH_ONLY " == *" $name "* ]]; then
        return
    fi
    hyperfine --warmup "${BENCH_WARMUP:-$((caseRuns < 3 ? 1 : 3))}" --runs "$caseRuns" --style basic --export-json "$results/$name.json" \
        -n quillory "$ours" -n coreutils "$theirs" | grep -Ev '^\s*$'
    # Mean and fastest run of each: the fastest is the least disturbed by other work.
    local ourMean theirMean ourMin theirMin
    ourMean=$(grep -o '"mean": *[0-9.e+-]*' "$results/$name.json" | sed -n '1s/.*: *//p')
    theirMean=$(grep -o '"mean": *[0-9.e+-]*' "$results/$name.json" | sed -n '2s/.*: *//p')
    ourMin=$(grep -o '"min": *[0-9.e+-]*' "$results/$name.json" | sed -n '1s/.*: *//p')
    theirMin=$(grep -o '"min": *[0-9.e+-]*' "$results/$name.json" | sed -n '2s/.*: *//p')
    local ourPeak theirPeak
    /usr/bin/time -f %M -o "$results/$name.ours.rss" sh -c "$ours" > /dev/null
    /usr/bin/time -f %M -o "$results/$name.theirs.rss" sh -c "$theirs" > /dev/null
    ourPeak=$(tail -n 1 "$results/$name.ours.rss")
    theirPeak=$(tail -n 1 "$results/$name.theirs.rss")
    awk -v n="$name" -v o="$ourMean" -v t="$theirMean" -v om="$ourMin" -v tm="$theirMin" \
        -v g="$goal" -v op="$ourPeak" -v tp="$theirPeak" 'BEGIN {
            r = o / t
            printf "%-12s mean %7.1f ms vs %7.1f ms ratio %.2f, fastest %7.1f vs %7.1f ratio" \
                   " %.2f (goal <= %s: %s); peak memory %.1f MiB vs %.1f MiB\n", n, o * 1000,
                   t * 1000, r, om * 1000, tm * 1000, om / tm, g, (r <= g ? "met" : "NOT met"),
                   op / 1024, tp / 1024 }' \
        | tee -a "$results/summary.txt"
    echo
}

# in_turn NAME QUILLORY_COMMAND COREUTILS_COMMAND: both run alternately, BENCH_RUNS times each.
in_turn() {
    local name=$1 ours=$2 theirs=$3 i
    if [ -n "${BENCH_ONLY:-}" ] && ! [[ " $BENCH_ONLY " == *" $name "* ]]; then
        return
    fi
    : > "$results/$name.turns"
    # who wall user system (seconds): the wall time to the microsecond (with the start of sh
    # and time(1), the same for both), processor times from
    # /usr/bin/time in hundredths, which the mean over the runs smooths.
    one_turn() {
        local who=$1 command=$2 start end
        start=$EPOCHREALTIME
        /usr/bin/time -f "%U %S" -o "$results/$name.time" sh -c "$command" > /dev/null
        end=$EPOCHREALTIME
        echo "$who $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')" \
             "$(tail -n 1 "$results/$name.time")" >> "$results/$name.turns"
    }
    for ((i = 0; i < runs; ++i)); do
        one_turn ours "$ours"
        one_turn theirs "$theirs"
    done
    awk -v n="$name" '
        { wall[$1, ++count[$1]] = $2; cpu[$1] += $3 + $4 }
        function median(who,   k, j, t, m) {
            m = count[who]
            for (k = 1; k <= m; ++k) v[k] = wall[who, k]
            for (k = 2; k <= m; ++k)
                for (j = k; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
        }
        END {
            o = median("ours"); t = median("theirs")
            printf "%-12s in turn: median %7.1f ms vs %7.1f ms ratio %.2f; processor time" \
                   " %7.1f ms vs %7.1f ms ratio %.2f\n", n, o * 1000, t * 1000, o / t,
                   cpu["ours"] / count["ours"] * 1000, cpu["theirs"] / count["theirs"] * 1000,
                   cpu["ours"] / cpu["theirs"] * count["theirs"] / count["ours"]
        }' "$results/$name.turns" | tee -a "$results/summary.txt"
}

: > "$results/summary.txt"
side_by_side head 1.0 "$program head $log --from 5000000 --lines 100" \
    "tail -n +5000000 $log | head -n 100"
side_by_side tail 0.3 "$program tail $log --buffer 100M --lines 100" \
    "tail -c 104857600 $log | tail -n 100"
side_by_side tail-whole 2.0 "$program tail $log --buffer 100M --lines 0" \
    "tail -c 104857600 $log"
side_by_side tail-utf16 0.3 "$program tail $utf16 --buffer 100M --lines 100" \
    "tail -c 104857600 $utf16 | iconv -f UTF-16LE -t UTF-8 | tail -n 100"
side_by_side count-utf8 1.0 "$program count $log256" "wc -l $log256"
side_by_side count-utf16 1.5 "$program count $utf16" "wc -l $utf16"
cache=$work/cache-exact
side_by_side count-exact 1.0 "rm -rf $cache && XDG_CACHE_HOME=$cache $program count --exact $log" \
    "wc -l $log"
in_turn count-utf8 "$program count $log256" "wc -l $log256"
in_turn count-utf16 "$program count $utf16" "wc -l $utf16"
in_turn count-exact "rm -rf $cache && XDG_CACHE_HOME=$cache $program count --exact $log" \
    "wc -l $log"

big=${3:-$work/log-10GiB.txt}
if [ -s "$big" ]; then
    bigCache=$work/cache-big
    rm -rf "$bigCache"
    cat "$big" > /dev/null # into the page cache, when it fits
    # Indexing the big log: peak memory beside that of a count of a file of one line.
    echo one > "$work/one-line.txt"
    /usr/bin/time -f %M -o "$results/index-big.rss" \
        env XDG_CACHE_HOME="$bigCache" "$program" count --exact "$big" > "$results/big-lines.txt"
    /usr/bin/time -f %M -o "$results/index-none.rss" "$program" count "$work/one-line.txt" \
        > /dev/null
    bigLines=$(cat "$results/big-lines.txt")
    from=$((bigLines - 49))
    side_by_side head-indexed 0.02 \
        "XDG_CACHE_HOME=$bigCache $program head $big --from $from --lines 50" \
        "tail -n +$from $big | head -n 50" 5
    {
        echo "big log: $(stat -c %s "$big") bytes, $bigLines lines;" \
             "kept index $(stat -c %s "$bigCache"/Quillory/*.qlidx) bytes;" \
             "peak memory indexing it $(awk '{printf "%.1f", $1 / 1024}' "$results/index-big.rss") MiB" \
             "(a count of one line: $(awk '{printf "%.1f", $1 / 1024}' "$results/index-none.rss") MiB)"
        echo "1.1 GiB log: kept index $(stat -c %s "$cache"/Quillory/*.qlidx) bytes"
    } | tee -a "$results/summary.txt"
fi

echo "summary ($results/summary.txt):"
cat "$results/summary.txt"

#!/usr/bin/env bash
# quillory grep beside grep -n and ripgrep (rg -n, and rg -n --no-mmap, which reads blocks as
# quillory does), whole processes side by side in one hyperfine run per pattern, on a 1.1 GiB
# log in the page cache, output to a file:
#   rare literal            -F '#42424'                (about 100 lines)
#   quarter literal         -F '13:2'                  (a fifth to a quarter of the lines)
#   case-blind regex        -i 'warn.*latency'         (a regex with a literal part)
#   regex without literal   -E '[A-Z]{4} [a-z]{4,5} [0-9]+'
#   anchored rare literal   -E '#42424[0-9]* .*y$'     (a rare literal, then an anchor)
#   alternation             -E 'timeout|cache miss'
# Every command's output is checked equal to grep -n's first. Goals (quillory / grep -n):
# <= 0.6 on each; stretch: <= 1.0 x rg -n --no-mmap.
#
# usage: bench/grep_vs_grep.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR holds the program (default: build, a Release build); WORK_DIR keeps the log
#   between runs (default: $TMPDIR/quillory-bench, shared with cli_vs_coreutils.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/quillory-bench}
program=$build/quillory
runs=${BENCH_RUNS:-10}
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
for tool in hyperfine rg; do
    command -v $tool >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$work"
export LC_ALL=C.UTF-8 # grep and quillory read patterns and text as UTF-8

log=$work/log-1GiB.txt
if [ ! -s "$log" ]; then
    echo "making $log"
    "$root/bench/make-log.sh" 1181116006 > "$log.partial" # 1.1 GiB
    mv "$log.partial" "$log"
fi
cat "$log" > /dev/null # into the page cache
results=$work/grep-results
mkdir -p "$results"
out=$results/out.txt
echo "file: $(du -h "$log" | cut -f1), $(wc -l < "$log") lines; program: $program"
echo

# compare NAME OPTIONS PATTERN
compare() {
    local name=$1 options=$2 pattern=$3
    local q="'$pattern'"
    local ours="$program grep $options $q $log > $out"
    local grep="grep -n $options $q $log > $out"
    # ripgrep reads every pattern as an extended one; its -E names an encoding.
    local rgOptions=${options//-E/}
    local rg="rg -n $rgOptions $q $log > $out"
    local rgBlocks="rg -n --no-mmap $rgOptions $q $log > $out"
    # The same lines from everyone before anything is timed.
    local expected=$results/$name.expected
    sh -c "grep -n $options $q $log" > "$expected" || true
    for command in "$ours" "$rg" "$rgBlocks"; do
        sh -c "$command" || true
        cmp -s "$out" "$expected" || { echo "$name: output differs from grep -n: $command" >&2; exit 1; }
    done
    hyperfine --warmup 2 --runs "$runs" --style basic --ignore-failure \
        --export-json "$results/$name.json" \
        -n quillory "$ours" -n grep "$grep" -n rg "$rg" -n rg-no-mmap "$rgBlocks" |
        grep -Ev '^\s*$'
    # Wall time (mean) and processor time (user + system, mean) of each: on a machine that
    # other work shares, the processor time is the steadier measure.
    local means cpu
    means=$(grep -o '"mean": *[0-9.e+-]*' "$results/$name.json" | sed 's/.*: *//' | tr '\n' ' ')
    cpu=$(paste -d' ' <(grep -o '"user": *[0-9.e+-]*' "$results/$name.json" | sed 's/.*: *//') \
                      <(grep -o '"system": *[0-9.e+-]*' "$results/$name.json" | sed 's/.*: *//') |
          awk '{printf "%s ", $1 + $2}')
    awk -v n="$name" -v m="$means" -v c="$cpu" -v lines="$(wc -l < "$expected")" 'BEGIN {
        split(m, t, " "); split(c, u, " ")
        printf "%-17s %8d lines  wall ms: quillory %6.0f grep -n %6.0f rg -n %6.0f" \
               " rg --no-mmap %6.0f; ratio to grep %.2f (goal <= 0.6: %s), to rg --no-mmap" \
               " %.2f; processor time ratio to grep %.2f, to rg --no-mmap %.2f\n", n, lines,
               t[1] * 1000, t[2] * 1000, t[3] * 1000, t[4] * 1000, t[1] / t[2],
               (t[1] / t[2] <= 0.6 ? "met" : "NOT met"), t[1] / t[4], u[1] / u[2], u[1] / u[4] }' |
        tee -a "$results/summary.txt"
    echo
}

: > "$results/summary.txt"
compare rare-literal "-F" "#42424"
compare quarter-literal "-F" "13:2"
compare case-blind-regex "-i" "warn.*latency"
compare regex-no-literal "-E" "[A-Z]{4} [a-z]{4,5} [0-9]+"
compare anchored-literal "-E" "#42424[0-9]* .*y\$"
compare alternation "-E" "timeout|cache miss"

# Peak memory of the search with the most output.
/usr/bin/time -f %M -o "$results/rss" sh -c "$program grep -F 13:2 $log > $out"
echo "peak memory of quillory grep -F 13:2: $(awk '{printf "%.1f", $1 / 1024}' "$results/rss") MiB" |
    tee -a "$results/summary.txt"
echo
echo "summary ($results/summary.txt):"
cat "$results/summary.txt"

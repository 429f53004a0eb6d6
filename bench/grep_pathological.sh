#!/usr/bin/env bash
# quillory grep beside grep -a -n on inputs that make a search run away: one line of 1 GiB, 10
# and 40 MiB of CR-only line ends, a 20 GiB sparse file (one line of zero bytes after a head),
# and patterns that backtrack without end on 30 MB of the bench log. Each command runs once,
# output to a file, with its wall time and peak memory (/usr/bin/time), a time-out of 300 s
# and at most 4 GiB of address space (grep holds a line whole: on the sparse file it would
# take the machine's memory); the counts of both are shown side by side. grep ends lines at LF
# only, so its count of a CR-only file is 1.
#
# usage: bench/grep_pathological.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR holds the program (default: build, a Release build); WORK_DIR keeps the files
#   between runs (default: $TMPDIR/quillory-bench, shared with grep_vs_grep.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/quillory-bench}
program=$build/quillory
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
mkdir -p "$work/pathological"
cd "$work/pathological"
export LC_ALL=C.UTF-8

[ -s line-1GiB.txt ] || perl -e 'my $c = "abcdefghij" x 100000; print $c for 1 .. 1074;
    print " NEEDLE id=3\nsecond\n"' > line-1GiB.txt
[ -s cr-10MiB.txt ] || perl -e 'print "\r" x (10 << 20)' > cr-10MiB.txt
[ -s cr-40MiB.txt ] || perl -e 'print "\r" x (40 << 20)' > cr-40MiB.txt
if [ ! -s sparse-20GiB.txt ]; then
    printf 'head\n' > sparse-20GiB.txt # text first: a head of zeros would read as UTF-16
    truncate -s 20G sparse-20GiB.txt
fi
[ -s log-30MB.txt ] || "$root/bench/make-log.sh" 30000000 > log-30MB.txt

# run NAME FILE OPTIONS PATTERN: one line per tool, "wall s, peak MiB, exit status, count"
run() {
    local name=$1 file=$2 options=$3 pattern=$4
    for tool in quillory grep; do
        local command=("$program" grep)
        [ $tool = grep ] && command=(grep -a -n)
        local status=0
        (ulimit -v $((4 << 20)) && /usr/bin/time -f "%e %M" -o time.txt timeout 300 \
            "${command[@]}" -c $options -- "$pattern" "$file" > out.txt 2>/dev/null) || status=$?
        read -r wall peak < <(tail -n 1 time.txt)
        printf '%-24s %-8s %8.2f s %8.1f MiB  exit %3d  count %s\n' "$name" $tool "$wall" \
            "$(echo "$peak / 1024" | bc -l)" $status "$(head -c 20 out.txt | tr -d '\n')"
    done
}

run "1 GiB line, literal" line-1GiB.txt -F "NEEDLE"
run "1 GiB line, regex" line-1GiB.txt -E "[0-9]\$"
run "10 MiB of CRs" cr-10MiB.txt "" ""
run "40 MiB of CRs" cr-40MiB.txt "" ""
run "20 GiB sparse" sparse-20GiB.txt -F "x"
run "backtracking 1" log-30MB.txt -E "([^ ]+ )*[0-9]+\$"
run "backtracking 2" log-30MB.txt -E "^(\\w+\\s?)*\$"
run "backtracking 3" log-30MB.txt -E "[^a]+*[.]"
run "backtracking 4" log-30MB.txt -E "(\\w|\\W)+\$"

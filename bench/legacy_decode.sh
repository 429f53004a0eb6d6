#!/usr/bin/env bash
# Decoding of legacy encodings, whole processes side by side in one hyperfine run each, on
# files of about 100 MiB in the page cache, made from the test log with a Japanese, French or
# Russian message on every line, converted by iconv:
#   quillory head FILE --lines 100000000 (every line decoded and written, LF ends)
#                                            vs  iconv -f X -t UTF-8 FILE | wc -l
#   quillory grep -c LITERAL FILE (every block decoded and searched)
#                                            vs  iconv -f X -t UTF-8 FILE | grep -c LITERAL
# for Shift_JIS (the C library's converter), Windows-1252 and KOI8-R (tables); each output is
# checked against iconv's first.
# usage: bench/legacy_decode.sh [BUILD_DIR] [WORK_DIR]   (BENCH_RUNS, default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/quillory-bench}
program=$build/quillory
runs=${BENCH_RUNS:-10}
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
mkdir -p "$work"

fixtures=$root/tests/fixtures/encodings
# About 100 MiB of UTF-8: the lines of the log, each with a message of the language's fixture.
make_source() {
    "$root/bench/make-log.sh" 64000000 |
        awk -v messages="$fixtures/$1.txt" 'BEGIN { while ((getline l < messages) > 0) m[n++] = l }
                                            { print $0 " " m[NR % n] }'
}

for pair in SHIFT_JIS:Shift_JIS:ja WINDOWS-1252:Windows-1252:fr KOI8-R:KOI8-R:ru; do
    iconv_name=${pair%%:*}
    rest=${pair#*:}
    name=${rest%%:*}
    language=${rest#*:}
    file=$work/legacy-$name.txt
    if [ ! -s "$file" ]; then
        make_source "$language" | iconv -f UTF-8 -t "$iconv_name" > "$file.partial"
        mv "$file.partial" "$file"
    fi
    cat "$file" > /dev/null
    # The last word of line 1000 without a quote (it stands in quotes in the commands below).
    literal=$(iconv -f "$iconv_name" -t UTF-8 "$file" | sed -n '1000p' | tr ' ' '\n' |
        grep -v "'" | tail -n 1)
    echo "== $name: $(du -h "$file" | cut -f1), literal \"$literal\""
    diff <("$program" head "$file" --lines 100000000) <(iconv -f "$iconv_name" -t UTF-8 "$file") \
        > /dev/null || { echo "head differs from iconv for $name" >&2; exit 1; }
    [ "$("$program" grep -c -F -- "$literal" "$file")" = \
        "$(iconv -f "$iconv_name" -t UTF-8 "$file" | grep -c -F -- "$literal")" ] ||
        { echo "grep -c differs for $name" >&2; exit 1; }
    hyperfine --runs "$runs" --warmup 2 --style basic \
        -n "quillory head ($name)" "'$program' head '$file' --lines 100000000 > /dev/null" \
        -n "iconv | wc -l" "iconv -f $iconv_name -t UTF-8 '$file' | wc -l"
    hyperfine --runs "$runs" --warmup 2 --style basic \
        -n "quillory grep -c ($name)" "'$program' grep -c -F -- '$literal' '$file'" \
        -n "iconv | grep -c" "iconv -f $iconv_name -t UTF-8 '$file' | grep -c -F -- '$literal'"
done

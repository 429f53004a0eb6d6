#!/usr/bin/env bash
# Prints a log-like text of about BYTES bytes: timestamped, numbered lines of 4 to 17 words,
# about 95 bytes a line; the same text on every run.
#
# usage: bench/make-log.sh BYTES
set -euo pipefail
perl -e '
    srand(12345);
    my @words = qw(INFO request served user session timeout WARN cache miss GET
                   /api/v1 status 200 bytes latency);
    my ($target, $size, $n) = ($ARGV[0], 0, 0);
    while ($size < $target) {
        $n++;
        my $line = sprintf("2026-12-15 13:%02d:%02d.%03d #%d", 10 + $n % 50, $n % 60,
                           $n % 1000, $n);
        $line .= " " . $words[int(rand(@words))] for 1 .. 4 + int(rand(14));
        $line .= "\n";
        print $line;
        $size += length $line;
    }' "$1"

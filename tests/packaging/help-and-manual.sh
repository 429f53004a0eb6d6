#!/usr/bin/env bash
# `quillory --help` and the manual page name the same command forms, commands and options, and
# the page renders without a warning.
#
#   help-and-manual.sh PROGRAM MANUAL
set -euo pipefail
program=$1 manual=$2
status=0

# Both sides as sorted lists; prints what only one side has.
compare() {
    local what=$1 from_help=$2 from_manual=$3
    if [ "$from_help" != "$from_manual" ]; then
        echo "FAIL: $what differ (< only in --help, > only in the manual page):"
        diff <(echo "$from_help") <(echo "$from_manual") | grep '^[<>]' || true
        status=1
    else
        echo "ok: $what: $(echo "$from_help" | tr '\n' ' ')"
    fi
}

help=$("$program" --help)
# The page's source with its font changes removed and its escaped hyphens as hyphens.
plain=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$manual")
section() { awk -v name="$1" '/^\.SH /{inside = ($2 == name); next} inside' <<<"$plain"; }

# Command forms: help's "  quillory ..." lines up to their description; the page's SYNOPSIS.
help_forms=$(grep -E '^  quillory ' <<<"$help" | sed -E 's/^  //; s/ {2,}.*$//' | sort)
manual_forms=$(section SYNOPSIS | grep -E '^quillory ' | sort)
compare "command forms" "$help_forms" "$manual_forms"

# Commands: the word after "quillory" in each form; the items of the page's COMMANDS.
help_commands=$(awk '{print $2}' <<<"$help_forms" | sort -u)
manual_commands=$(section COMMANDS | awk 'after_tp {sub(/^\.B /, ""); print $1} {after_tp = /^\.TP/}' |
    sort -u)
compare "commands" "$help_commands" "$manual_commands"

# Options: every --word anywhere in the text, less the commands that look like options.
options() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u | grep -vxE -- '--(version|help|open)' || true; }
compare "options" "$(options <<<"$help")" "$(options <<<"$plain")"
manual_items=$(section OPTIONS | awk 'after_tp {print $1} {after_tp = /^\.TP/}' | sort -u)
compare "items of OPTIONS" "$(options <<<"$help")" "$manual_items"

warnings=$(groff -t -man -Tutf8 -ww -z "$manual" 2>&1 || echo "groff failed")
if [ -n "$warnings" ]; then
    echo "FAIL: the manual page does not render cleanly:"
    echo "$warnings"
    status=1
fi
exit $status

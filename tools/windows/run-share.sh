#!/bin/sh
# ctest's command for a share of the Windows suite: run-share.sh PROGRAM.exe.
# The program runs under Wine with its output in a file, printed when it
# ends. Wine's helper processes (its desktop process above all) can come to
# hold a program's standard output for as long as the Wine server lives;
# when that is ctest's pipe, ctest waits for it for ever. A file they may
# keep.
out=$(mktemp "${TMPDIR:-/tmp}/lumo-share.XXXXXX") || exit 1
wine "$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit "$status"

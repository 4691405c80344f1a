#!/usr/bin/env bash
# Runs a command (ctest over the cross-built tests, a program under wine) on the current DISPLAY with a fresh
# Wine prefix. The Wine server starts first and the prefix is made with output away from any pipe: Wine's
# background programs inherit the output of whatever started them and would keep ctest's pipe open until its
# timeout.
set -u
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i </dev/null >"$work/wineboot.log" 2>&1
"$@"
rc=$?
wineserver -k
wineserver -w
rm -rf "$work"
exit $rc

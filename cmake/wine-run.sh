#!/bin/sh
# Runs a Windows program under Wine, quietly, with no Mono or Gecko prompt and no crash dialog.
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/velarin-wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d}"
exec wine "$@"

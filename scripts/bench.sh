#!/usr/bin/env bash
# Prints the figures (never asserts): the page's, the overlay commands', the service's (its history import, database and
# /window-matches on real players too), the shell's (bridge round trip, start to main page loaded, memory of the process
# tree), the HUD's (latency, memory, CPU and follow delay with the main window alone and with 1, 6 and 12 overlays), the
# note editor's in a real overlay, the favourite star's (click to confirmed star, with and without a slow service), and
# the Windows product's sizes and install times under Wine.
# Each set runs even when another one fails.
# The shell's use velarin from the build folder of the preset in use (or $VELARIN_BINARY) on a private display and network namespace.
set -u
cd "$(dirname "$0")/.."
scripts/with-display.sh --isolated node page/scripts/figures.mjs
scripts/bench-overlay.sh
scripts/bench-windows.sh
service/bench/window-matches.sh
scripts/bench-updates.sh  # the update component: verification throughput, "Installer" to the switched tree
service/bench/service-figures.sh
service/bench/history-figures.sh  # import rate and floor, database size, memory, idle CPU, /window-matches on real players
scripts/with-display.sh --isolated node tests/e2e/shell.bench.mjs
scripts/with-display.sh --isolated node tests/e2e/hud.bench.mjs
scripts/with-display.sh --isolated node tests/e2e/notes.bench.mjs
scripts/with-display.sh --isolated node tests/e2e/favorites.bench.mjs

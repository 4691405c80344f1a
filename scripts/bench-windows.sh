#!/usr/bin/env bash
# Prints the Windows product's figures (never asserts): sizes of velarin.exe, of the installer and of the
# installed tree, and the install and uninstall times under Wine on a private virtual display; with the real hand
# histories beside the checkout, the import rate of the Windows service under Wine against the Linux one.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
build_windows --target velarin_installer message_box_reader installer_pilot fake_webview2_loader >/dev/null
win=$VELARIN_WIN_BUILD_DIR
scripts/with-display.sh tests/wine/run-under-wine.sh bash tests/wine/installer.sh \
  "$win/velarin-setup-$(sed -n 's/^project(velarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt).exe" \
  "$win/tests/wine/message_box_reader.exe" "$win/tests/wine/installer_pilot.exe" \
  "$win/tests/wine/fake-loader/WebView2Loader.dll" | grep '^figures:'

hands=../shared/hands
if [ -d "$hands" ]; then
  build_windows --target velarin-hud-service >/dev/null
  [ -d "$VELARIN_BUILD_DIR" ] || cmake --preset dev >/dev/null
  cmake --build "$VELARIN_BUILD_DIR" --parallel "${JOBS:-2}" --target velarin-hud-service >/dev/null
  scripts/with-display.sh tests/wine/run-under-wine.sh python3 service/bench/import_rate.py \
    "$VELARIN_BUILD_DIR/desktop-service/velarin-hud-service" "$win/desktop-service/velarin-hud-service.exe" "$hands" |
    grep '^figures:'
fi

#!/usr/bin/env bash
# Prints the Windows product's figures (never asserts): sizes of velarin.exe, of the installer and of the
# installed tree, and the install and uninstall times under Wine on a private virtual display.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
build_windows --target velarin_installer message_box_reader installer_pilot fake_webview2_loader >/dev/null
win=$VELARIN_WIN_BUILD_DIR
scripts/with-display.sh tests/wine/run-under-wine.sh bash tests/wine/installer.sh \
  "$win/velarin-setup-$(sed -n 's/^project(velarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt).exe" \
  "$win/tests/wine/message_box_reader.exe" "$win/tests/wine/installer_pilot.exe" \
  "$win/tests/wine/fake-loader/WebView2Loader.dll" | grep '^figures:'

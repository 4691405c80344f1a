#!/usr/bin/env bash
# Prints the Windows product's figures (never asserts): sizes of velarin.exe, of the installer and of the
# installed tree, and the install and uninstall times under Wine on a private virtual display.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
build_windows --target velarin_installer message_box_reader >/dev/null
scripts/with-display.sh tests/wine/run-under-wine.sh bash tests/wine/installer.sh \
  "$VELARIN_WIN_BUILD_DIR/velarin-setup-$(sed -n 's/^project(velarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt).exe" \
  "$VELARIN_WIN_BUILD_DIR/tests/wine/message_box_reader.exe" | grep '^figures:'

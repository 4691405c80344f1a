#!/usr/bin/env bash
# Prints the Windows product's figures (never asserts): sizes of velarin.exe, of the installer and of the
# installed tree, and the install and uninstall times under Wine on a private virtual display.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win --parallel 2 --target velarin_installer message_box_reader installer_pilot fake_webview2_loader \
  >/dev/null
scripts/with-display.sh tests/wine/run-under-wine.sh bash tests/wine/installer.sh \
  "build-win/velarin-setup-$(sed -n 's/^project(velarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt).exe" \
  build-win/tests/wine/message_box_reader.exe build-win/tests/wine/installer_pilot.exe \
  build-win/tests/wine/fake-loader/WebView2Loader.dll | grep '^figures:'

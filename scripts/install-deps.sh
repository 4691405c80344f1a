#!/usr/bin/env bash
# Installs what building, running and testing Velarin needs on Debian 12, only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config git curl ca-certificates procps psmisc iproute2 python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxext-dev libxtst-dev webkit2gtk-driver
  libbrotli-dev brotli libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libssl-dev libutfcpp-dev
  libsodium-dev libcurl4-openssl-dev libarchive-dev openssl libasio-dev
  googletest libgtest-dev libgmock-dev
  xvfb openbox fluxbox icewm i3-wm xfwm4 mutter xcompmgr x11-utils x11-xserver-utils xdotool xrestop imagemagick dbus-x11
  fonts-dejavu-core
  chromium
  clang-14 libclang-rt-14-dev clang-tidy
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Windows build restores the WebView2 SDK from NuGet with the dotnet CLI (the .NET SDK is not a Debian package).
if ! command -v dotnet >/dev/null; then
  echo "The dotnet CLI (.NET SDK 8 or later) is needed to fetch the WebView2 SDK for the Windows build" >&2
  exit 1
fi

if ! command -v node >/dev/null || ! node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)'; then
  echo "Node.js 20 or later is needed to build the page" >&2
  exit 1
fi

# npm ci in each JavaScript folder, only when its lock file changed since the last install
for folder in page tests/e2e; do
  stamp=$folder/node_modules/.velarin-lock
  if [ ! -f "$stamp" ] || ! cmp -s "$folder/package-lock.json" "$stamp"; then
    (cd "$folder" && npm ci --no-audit --no-fund)
    cp "$folder/package-lock.json" "$stamp"
  fi
done

#!/usr/bin/env bash
# The update panel end to end. `make release` (scripts/release.sh) with a throwaway key and the endpoint
# https://127.0.0.1:8443 makes an updater build in build-release-test/ and two releases of it: the installed
# version and, with VELARIN_RELEASE_VERSION, the same code as version 0.2.0 (only the configuration's version is
# rebuilt), both with the tests' build type so that the compiler cache holds nearly all of their objects. The test
# installs the first in an updatable layout and drives the real app's update panel against an HTTPS server on
# loopback until the second runs in its place.
# The app trusts only the system's certificate authorities, so the test runs in a private mount namespace where
# the bundle libcurl reads is replaced by one that also holds an authority made here for the server's
# certificate; the machine's own store is never changed.
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/build.sh
build=$VELARIN_BUILD_DIR
bundle=/etc/ssl/certs/ca-certificates.crt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts/make-release-key.sh "$work/release.key" >/dev/null
release() { # version (empty: the project's), folder to move the release to
  if ! VELARIN_RELEASE_KEY_FILE="$work/release.key" VELARIN_RELEASE_URL=https://127.0.0.1:8443 \
    VELARIN_RELEASE_BUILD_DIR=build-release-test VELARIN_RELEASE_VERSION="$1" \
    VELARIN_RELEASE_BUILD_TYPE=RelWithDebInfo scripts/release.sh \
    >"$work/release.log" 2>&1; then
    cat "$work/release.log"
    exit 1
  fi
  mv build-release-test/release "$2"
}
release "" "$work/installed"
release 0.2.0 "$work/newer"

(
  cd "$work"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj '/CN=Velarin update test authority'
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr \
    -subj '/CN=127.0.0.1'
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
    -extfile server.ext
  cat "$bundle" ca.pem >trusted.pem
) 2>/dev/null

export VELARIN_UPDATE_INSTALLED="$work/installed" VELARIN_UPDATE_RELEASE="$work/newer" VELARIN_UPDATE_PKI="$work" \
  VELARIN_RELEASE_KEY_FILE="$work/release.key" VELARIN_RELEASE_TOOL="$(cd "$build" && pwd)/velarin-release"
scripts/with-display.sh --isolated unshare -m bash -c \
  'mount --bind "$0" "$1" && exec node --test tests/e2e/update-panel.release.mjs' "$work/trusted.pem" "$bundle"

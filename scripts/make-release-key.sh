#!/usr/bin/env bash
# Makes a release key pair: the secret key into the file given (never in the repository), the public key (the
# updater section's "pubkey") on standard output. Needs the release tool of the build folder in use (make native).
set -eu
build=${VELARIN_BUILD_DIR:-build${CI:+-ci}}
case "$build" in
  /*) ;;
  *) build="$(dirname "$0")/../$build" ;;
esac
exec "$build/velarin-release" keygen "${1:?usage: scripts/make-release-key.sh SECRET-KEY-FILE}"

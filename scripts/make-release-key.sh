#!/usr/bin/env bash
# Makes a release key pair: the secret key into the file given (never in the repository), the public key (the
# updater section's "pubkey") on standard output. Needs the release tool of the build folder in use (make native).
set -eu
secret=${1:?usage: scripts/make-release-key.sh SECRET-KEY-FILE}
case "$secret" in
  /*) ;;
  *) secret="$PWD/$secret" ;;
esac
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
exec "$VELARIN_BUILD_DIR/velarin-release" keygen "$secret"

#!/usr/bin/env bash
# Makes a release key pair: the secret key into the file given (never in the repository), the public key (the
# updater section's "pubkey") on standard output. Needs the release tool of build/ (make native).
exec "$(dirname "$0")/../build/velarin-release" keygen "${1:?usage: scripts/make-release-key.sh SECRET-KEY-FILE}"

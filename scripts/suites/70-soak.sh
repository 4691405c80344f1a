#!/usr/bin/env bash
# Three minutes of the soak (scripts/soak.sh): fails only on a leak or an error signal, never on a figure.
set -eu
cd "$(dirname "$0")/../.."
exec scripts/soak.sh 3

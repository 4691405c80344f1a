#!/usr/bin/env bash
# Two minutes of the soak (scripts/soak.sh; `make soak` runs ten): fails only on a leak or an error signal, never
# on a figure, so it runs while the other suites do.
# test.sh: beside the others
set -eu
cd "$(dirname "$0")/../.."
exec scripts/soak.sh 2

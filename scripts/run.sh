#!/usr/bin/env bash
# Starts Velarin. Without a display it opens a virtual one and writes a screenshot once the main window shows.
set -u
cd "$(dirname "$0")/.."
echo "Velarin is not assembled yet" >&2
exit 1

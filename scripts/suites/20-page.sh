#!/usr/bin/env bash
# The page: type check, lint, format, unit tests, then browser tests against the built page.
set -eu
cd "$(dirname "$0")/../../page"
npm run --silent typecheck
npm run --silent lint
npm run --silent format
npm run --silent test
npm run --silent e2e

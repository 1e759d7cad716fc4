#!/usr/bin/env bash
# Sets the machine up, builds the suite and starts its main program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build
exec scripts/start-shelf "$@"

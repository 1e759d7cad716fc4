#!/usr/bin/env bash
# Sets the machine up, builds everything with the sanitizers, runs every fuzz
# target for a minute (longer runs: fuzz/run <seconds>), then every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fuzz/run 60
ctest --test-dir build --output-on-failure -j"$(nproc)"

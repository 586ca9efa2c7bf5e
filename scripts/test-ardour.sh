#!/usr/bin/env bash
# The headless Ardour stage: the built VST3 bundle in Ardour 7 (ardour7-lua, dummy audio backend,
# a private HOME). Prints one "ardour test: PASS/FAIL" summary line; exits non-zero on failure.
# The bundle defaults to the Release build of scripts/build.sh; pass another path, or name it in
# TONDO_BUNDLE, to test that.
set -euo pipefail
cd "$(dirname "$0")/.."
bundle="${1:-${TONDO_BUNDLE:-build/tondo_plugin_artefacts/Release/VST3/tondo.vst3}}"
exec python3 tests/ardour/run_ardour_test.py "$bundle"

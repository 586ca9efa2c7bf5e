#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: the C++ tests under CTest (with a virtual
# display for anything that opens a window) and the page's browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

status=0
(cd build && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j"$(nproc)") || status=1

if ls tests/page/*.test.mjs >/dev/null 2>&1; then
  node --test --test-concurrency=1 tests/page/ || status=1
fi

exit $status

#!/usr/bin/env bash
# The main job: set up the machine, build everything and run the engine benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
./build/benchmarks/engine/tondo_engine_benchmark --benchmark_min_time=0.2

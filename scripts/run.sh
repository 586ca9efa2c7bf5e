#!/usr/bin/env bash
# The main job: set up the machine, build everything, install the plug-in where Linux hosts look
# for VST3 modules, render a demo through it, and run the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

# ~/.vst3 is where Linux hosts (Ardour, Reaper, Bitwig) scan for VST3 modules; an older copy is
# replaced as a whole. TONDO_BUNDLE names another bundle than the one just built.
bundle=${TONDO_BUNDLE:-build/tondo_plugin_artefacts/Release/VST3/tondo.vst3}
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/tondo.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "run: installed $HOME/.vst3/tondo.vst3"

# A few seconds of plucked strings and clicks through the installed bundle, hosted as a DAW
# hosts it, with the Ambient program.
./build/tondo-demo-signal build/tondo-demo-input.wav
./build/tondo-render --plugin "$HOME/.vst3/tondo.vst3" build/tondo-demo-input.wav build/tondo-demo.wav Ambient

./build/benchmarks/engine/tondo_engine_benchmark --benchmark_min_time=0.2
./build/benchmarks/processor/tondo_processor_benchmark --benchmark_min_time=0.2

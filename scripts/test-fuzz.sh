#!/usr/bin/env bash
# The fuzzing stage: the state restore built with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer, on two levels: the processor's setStateInformation, and the built module's whole VST3
# restore path (IComponent::setState and the controller's setComponentState, the wrapper's
# private-data trailer included). First every case of the committed corpus (tests/fuzz/corpus)
# runs once as a regression test; then each fuzzer runs from seeds the plug-in writes itself, with
# a dictionary of our names and of the constructs JUCE's readers treat specially.
#   FUZZ_SECONDS  seconds per fuzzer (default 45)
#   FUZZ_JOBS     parallel fuzzing jobs per fuzzer (default 1)
#   BUILD_JOBS    parallel compile jobs (default: the number of processors)
# A crash, a timeout or an out-of-memory leaves its input in build-fuzz/findings; once fixed, it
# belongs in tests/fuzz/corpus/state.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-45}
jobs=${FUZZ_JOBS:-1}
build_jobs=${BUILD_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTONDO_SANITIZER=fuzzer -DTONDO_BUILD_PLUGIN=ON -DTONDO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$build_jobs" --target tondo_state_fuzzer tondo_module_state_fuzzer

# JUCE inside the module connects to the X display that DISPLAY names, or to :0 without one, and
# ends the process when that display goes away. The fuzzers need none: they get one that does not
# exist.
export DISPLAY=:65535
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/fuzz/ubsan.supp
processor_fuzzer=build-fuzz/tests/fuzz/tondo_state_fuzzer
module_fuzzer=build-fuzz/tests/fuzz/tondo_module_state_fuzzer
options=(-timeout=10 -rss_limit_mb=2048 -max_len=16384 -dict=tests/fuzz/state.dict)

# Seeds: the processor's own saved states, and the same restored and saved through the module.
rm -rf build-fuzz/seeds
TONDO_FUZZ_WRITE_SEEDS=build-fuzz/seeds "$processor_fuzzer"
TONDO_FUZZ_WRAP_SEEDS=build-fuzz/seeds "$module_fuzzer"

status=0
mkdir -p build-fuzz/findings

# The regression corpus, every case once through both fuzzers.
for fuzzer in "$processor_fuzzer" "$module_fuzzer"; do
  if ! "$fuzzer" "${options[@]}" tests/fuzz/corpus/state/* > build-fuzz/corpus-run.log 2>&1; then
    echo "$(basename "$fuzzer"): a case of tests/fuzz/corpus fails:"
    cat build-fuzz/corpus-run.log
    status=1
  fi
done

# Fuzzing. The progress lines go to a log; only the summary, or the whole log on a failure, is shown.
for fuzzer in "$processor_fuzzer" "$module_fuzzer"; do
  name=$(basename "$fuzzer")
  mkdir -p "build-fuzz/corpus/$name"
  log="build-fuzz/$name.log"
  parallel=()
  if [ "$jobs" -gt 1 ]; then parallel=(-jobs="$jobs" -workers="$jobs"); fi
  if "$fuzzer" "${options[@]}" -max_total_time="$seconds" "${parallel[@]}" -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
      "build-fuzz/corpus/$name" build-fuzz/seeds tests/fuzz/corpus/state > "$log" 2>&1; then
    echo "$name: $(grep -hE '^stat::number_of_executed_units' "$log" fuzz-*.log 2>/dev/null | awk '{s += $2} END {print s}') inputs, nothing found"
  else
    cat "$log" fuzz-*.log 2>/dev/null || true
    status=1
  fi
  rm -f fuzz-*.log
done

exit $status

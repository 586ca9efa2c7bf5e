#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test: the C++ tests under CTest (with a virtual
# display for anything that opens a window), the page's browser tests, the standard validators
# (when the environment names them: PLUGINVAL, VST3_VALIDATOR), the bloom hand-over under
# ThreadSanitizer, the fuzzing stage (scripts/test-fuzz.sh: the state restore under
# AddressSanitizer and UndefinedBehaviorSanitizer, in the processor and through the built module),
# the orders of releasing the plug-in and its editor's view under the same sanitizers, and tondo
# in Ardour 7, headless and with the editor in its GUI.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

status=0
(cd build && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 600 -j"$(nproc)") || status=1

if ls tests/page/*.test.mjs >/dev/null 2>&1; then
  node --test --test-concurrency=1 tests/page/ || status=1
fi

# pluginval and the VST3 SDK's validator on the built bundle, when the environment names them.
bash scripts/test-validators.sh || status=1

# ThreadSanitizer: the bloom hand-over between writer threads and the audio thread. Only the
# stress test is built; it needs neither JUCE nor the engine.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONDO_SANITIZER=thread \
  -DTONDO_BUILD_PLUGIN=OFF -DTONDO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan --target tondo_bloom_handover_stress
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest -L tsan --output-on-failure) || status=1

# Fuzzing the state restore, in the processor and through the built module's VST3 interfaces.
bash scripts/test-fuzz.sh || status=1

# The editor's view outliving the plug-in in every order a host may release them, under the same
# sanitizers, in the module that the fuzzing stage built.
cmake --build build-fuzz --target tondo_module_tests
(cd build-fuzz && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$PWD/../tests/fuzz/ubsan.supp \
  xvfb-run -a -s "-screen 0 1920x1080x24" ./tests/host/tondo_module_tests --gtest_filter='ModuleReleaseOrder.*') || status=1

bash scripts/test-ardour.sh || status=1
bash scripts/test-ardour-gui.sh || status=1

exit $status

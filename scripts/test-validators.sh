#!/usr/bin/env bash
# Runs the two standard plug-in validators on the built bundle, each when the environment names
# its program:
#   PLUGINVAL       pluginval at strictness 10 on a virtual display, once per random seed (it
#                   randomises parameter values); the seeds run side by side.
#   VST3_VALIDATOR  the VST3 SDK's validator with its extended tests (-e).
# A relative path is taken from the repository's top folder. A validator that is not named is
# skipped, saying so; one that is named but missing fails the stage.
#
# Options from the environment: PLUGINVAL_SEEDS (space-separated seeds, replacing the fixed
# list), PLUGINVAL_JOBS (how many run at once, 4), TONDO_BUNDLE (the bundle to validate).
set -euo pipefail

# One pluginval seed, as the stage below starts it on its display. pluginval reads its options
# from environment variables named after them (REPEAT, RANDOM_SEED, ...), so it runs in a clean
# environment, with a home folder of its own for its settings. The exit status goes to a file.
if [[ ${1:-} == --pluginval-seed ]]; then
  seed=$2
  home=$TONDO_VALIDATOR_LOGS/home-$seed
  mkdir -p "$home"
  rc=0
  env -i PATH="$PATH" HOME="$home" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
    timeout 600 "$TONDO_PLUGINVAL" --strictness-level 10 --random-seed "$seed" \
    --validate "$TONDO_BUNDLE" >"$TONDO_VALIDATOR_LOGS/pluginval-$seed.log" 2>&1 || rc=$?
  echo "$rc" >"$TONDO_VALIDATOR_LOGS/pluginval-$seed.rc"
  exit 0
fi

self=$(realpath "$0")
cd "$(dirname "$self")/.."
repo=$(pwd)

bundle=${TONDO_BUNDLE:-build/tondo_plugin_artefacts/Release/VST3/tondo.vst3}
logs=build/validators
# Fixed seeds, so that a run can be repeated; 0x8f0d0a once failed the state restoration test
# on every run.
seeds=${PLUGINVAL_SEEDS:-"0x8f0d0a 0x1 0x2a 0x5eed 0xc0ffee 0x7a11 0x10ad 0xd1ce"}
jobs=${PLUGINVAL_JOBS:-4}

# The named program as an absolute path; fails loudly when it is not there.
resolve_tool() {
  local variable=$1 path=$2
  [[ $path = /* ]] || path=$repo/$path
  if [[ ! -f $path || ! -x $path ]]; then
    echo "$variable names $2, but there is no executable file at $path" >&2
    return 1
  fi
  echo "$path"
}

if [[ -z ${PLUGINVAL:-} && -z ${VST3_VALIDATOR:-} ]]; then
  echo "validators skipped: neither PLUGINVAL nor VST3_VALIDATOR is set"
  exit 0
fi

if [[ ! -d $bundle ]]; then
  echo "no plug-in bundle at $bundle: build first" >&2
  exit 1
fi
bundle=$(realpath "$bundle")

rm -rf "$logs"
mkdir -p "$logs"
status=0

if [[ -n ${VST3_VALIDATOR:-} ]]; then
  validator=$(resolve_tool VST3_VALIDATOR "$VST3_VALIDATOR") || exit 1
  if "$validator" -e "$bundle" >"$logs/vst3-validator.log" 2>&1; then
    echo "vst3-validator -e: $(grep -E '^Result:' "$logs/vst3-validator.log" || echo passed)"
  else
    cat "$logs/vst3-validator.log"
    echo "vst3-validator -e FAILED (log: $logs/vst3-validator.log)"
    status=1
  fi
else
  echo "vst3-validator skipped: VST3_VALIDATOR is not set"
fi

if [[ -n ${PLUGINVAL:-} ]]; then
  pluginval=$(resolve_tool PLUGINVAL "$PLUGINVAL") || exit 1

  export TONDO_PLUGINVAL=$pluginval TONDO_BUNDLE=$bundle TONDO_VALIDATOR_LOGS=$repo/$logs

  # One virtual display for all seeds: several xvfb-run -a started at once can pick the same one.
  start=$(date +%s)
  printf '%s\n' $seeds |
    xvfb-run -a -s "-screen 0 1280x1024x24" xargs -P "$jobs" -I{} bash "$self" --pluginval-seed {}
  elapsed=$(( $(date +%s) - start ))

  for seed in $seeds; do
    if [[ $(cat "$logs/pluginval-$seed.rc" 2>/dev/null) != 0 ]]; then
      grep -E '!!!|FAILED' "$logs/pluginval-$seed.log" || tail -n 20 "$logs/pluginval-$seed.log"
      echo "pluginval seed $seed FAILED (log: $logs/pluginval-$seed.log)"
      status=1
    else
      echo "pluginval seed $seed: passed"
    fi
  done
  echo "pluginval at strictness 10, $(wc -w <<<"$seeds") seeds, $jobs at once: ${elapsed} s"
else
  echo "pluginval skipped: PLUGINVAL is not set"
fi

exit $status

#!/usr/bin/env bash
# tondo's editor in Ardour 7's GUI: opens the built bundle's editor in a session under Xvfb and
# openbox, drags a knob, presses a key after a click on the page, quits (see
# tests/ardour-gui/editor-in-ardour.sh). Its logs and screenshots stay in build/ardour-gui.
# TONDO_BUNDLE names another bundle than the Release build of scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bundle=${TONDO_BUNDLE:-build/tondo_plugin_artefacts/Release/VST3/tondo.vst3}
if [ ! -d "$bundle" ]; then
  echo "ardour-gui: no bundle at $bundle; run scripts/build.sh first"
  exit 1
fi
# Every wait inside has its own bound; this one only stops a run that hangs regardless.
exec timeout 360 bash tests/ardour-gui/editor-in-ardour.sh "$bundle" build/ardour-gui

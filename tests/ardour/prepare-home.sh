#!/usr/bin/env bash
# A private Ardour home with the tondo bundle in it, shared by the headless and the GUI Ardour
# tests:
#
#   prepare-home.sh <tondo.vst3 bundle> <home folder>
#
# Creates the home and its XDG folders (.config/ardour7, .cache, .local/share), copies the bundle
# to <home>/.vst3/tondo.vst3, builds <home>/../ardour-avx512-fix.so and runs Ardour's VST3 scanner
# on the copy with it preloaded, its output in <home>/../scan.log. The caller runs Ardour with the
# same HOME and XDG folders and LD_PRELOAD=<home>/../ardour-avx512-fix.so.
# Exits non-zero, saying which step failed, when any step fails.
set -euo pipefail

bundle=${1:?usage: prepare-home.sh <tondo.vst3 bundle> <home folder>}
home=${2:?usage: prepare-home.sh <tondo.vst3 bundle> <home folder>}
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "prepare-home: FAIL $*" >&2; exit 1; }

mkdir -p "$home"
home=$(cd "$home" && pwd)
root=$(dirname "$home")
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_DATA_HOME="$home/.local/share"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" \
  || fail "cannot create the folders of the private home $home"

[ -d "$bundle/Contents" ] || fail "no VST3 bundle at $bundle"
rm -rf "$HOME/.vst3/tondo.vst3"
cp -r "$bundle" "$HOME/.vst3/tondo.vst3" || fail "cannot copy $bundle into $HOME/.vst3"
# Ardour's scan cache records times to the second and counts a cache that is not newer than the
# module as stale; a bundle copied within the same second as the scan would then be ignored. The
# copy gets a time in the past.
find "$HOME/.vst3/tondo.vst3" -exec touch -h -d '-1 hour' {} + \
  || fail "cannot back-date the copy of the bundle"

# Ardour 7.3's AVX-512 vector routines write past the end of its buffers; every Ardour process
# uses plain replacements instead (see ardour_avx512_fix.cpp).
c++ -O2 -shared -fPIC -o "$root/ardour-avx512-fix.so" "$here/ardour_avx512_fix.cpp" \
  || fail "cannot build the replacements of Ardour's AVX-512 routines ($here/ardour_avx512_fix.cpp)"
export LD_PRELOAD="$root/ardour-avx512-fix.so"

LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -v "$HOME/.vst3/tondo.vst3" \
  > "$root/scan.log" 2>&1 || fail "Ardour's VST3 scanner failed on the bundle (exit $?, see $root/scan.log)"

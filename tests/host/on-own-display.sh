#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb), with openbox as window manager or without one:
#   on-own-display.sh --window-manager|--no-window-manager <command> [arguments...]
# Exits with the command's status; 3 when the display or the window manager did not come up.
set -uo pipefail

with_wm=$1
shift
work=$(mktemp -d)
xvfb_pid="" openbox_pid=""
cleanup() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

wait_until() {
  local timeout=$1; shift
  local deadline=$(( $(date +%s) + timeout ))
  until "$@"; do
    [ "$(date +%s)" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}
display_ready() { [ -s "$work/display" ]; }
openbox_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until 30 display_ready || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 3; }
export DISPLAY=":$(head -n1 "$work/display")"

if [ "$with_wm" = --window-manager ]; then
  openbox > "$work/openbox.log" 2>&1 &
  openbox_pid=$!
  wait_until 30 openbox_ready || { echo "openbox did not start"; cat "$work/openbox.log"; exit 3; }
fi

"$@"

#!/usr/bin/env bash
# tondo's editor inside Ardour 7's GUI, driven as a musician would drive it.
#
#   editor-in-ardour.sh <tondo.vst3 bundle> <work folder>
#
# Everything runs in a private HOME (with its own XDG folders) under the work folder, on an X
# server of its own (Xvfb) with openbox as window manager, on Ardour's "None (Dummy)" backend.
# A session with tondo on a track is made headless with ardour7-lua; its window state says that
# tondo's plug-in window is open, so Ardour opens the editor while it loads the session. A Lua
# callback hook installed in the private ui_scripts file writes, ten times a second, whether the
# transport rolls and the value of each of tondo's controls as Ardour holds them (probe-hook.lua):
# that is how the test reads "the value Ardour shows" and "the key reached Ardour".
#
# Checks, in order:
#   paint     the page is painted inside Ardour's plug-in window, laid out (the bounding box of
#             the vivid pixels of rings, bars and lit tile) and showing the session's values,
#             which differ from tondo's defaults (MIX ring, FREEZE button)
#   knob      dragging MIX up with the pointer raises Ardour's value of Mix (a page that missed
#             the session's values would start the drag from 0 and lower it)
#   keyboard  after a click on the page, space reaches Ardour and starts the transport
#   bloom     with a stroke painted on the bloom display, Ardour chooses the current program
#             (Plate) again from its preset list: the page draws the processor's profile again
#             (within 0.1 per band, read off a screenshot against the processor's profile as
#             Ardour saves it)
#   stroke    the next stroke keeps the preset's shape in the bands it does not touch
#   buttons   right and middle drags on LUSH, RES and the bloom display change no value in Ardour
#             and not the saved bloom profile
#   touch     with points on Decay's lane, the lane in Touch mode and the transport rolling,
#             dragging DECAY changes Ardour's Decay (a drag without a gesture is played over by
#             the lane)
#   preset    with the editor open, a user preset that Ardour saved from tondo's state, loaded
#             from Ardour's preset list over other values, gives Ardour the saved values (and
#             Ardour keeps answering: a plug-in that told Ardour 7.3 of them from inside the load
#             hung it)
#   reopen    the plug-in window closed (Ardour hides it), Freeze turned off in Ardour meanwhile,
#             opened again from the mixer strip: the page shows the current values
#   resize    window-manager resizes of the plug-in window keep the editor within its limits and
#             its ratio
#   quit      after Ctrl+Q, no helper process of this run is left
# It also reports the editor's time to first paint (on opening and on reopening) and the helper's
# CPU and memory while the plug-in window is open and while it is closed. Those are figures, not
# checks.
# Exits 0 when every check passes; prints one summary line either way.
set -uo pipefail

bundle=${1:?usage: editor-in-ardour.sh <tondo.vst3 bundle> <work folder>}
work=${2:?usage: editor-in-ardour.sh <tondo.vst3 bundle> <work folder>}
here=$(cd "$(dirname "$0")" && pwd)

# The session's values that differ from tondo's defaults: the page must show them.
readonly SESSION_VALUES=(Mix=0.77 Freeze=1)
# The editor's size and where its vivid pixels sit when the page is laid out and scaled and shows
# those values (the MIX ring lit past its top).
readonly EDITOR_W=1080 EDITOR_H=522
readonly VIVID_BOX_X=101 VIVID_BOX_Y=133 VIVID_BOX_W=862 VIVID_BOX_H=329 VIVID_BOX_TOLERANCE=20
# Patches "x y w h" that are pink when lit and grey when not: the top of the MIX ring (lit from
# about 50 %) and the FREEZE button.
readonly MIX_RING_TOP="197 131 12 8" FREEZE_BUTTON="910 54 100 24"
# The MIX knob's centre and a neutral spot (the brand) in page pixels.
readonly MIX_X=203 MIX_Y=190 BRAND_X=130 BRAND_Y=42
readonly CPU_SECONDS=5
# The colour of an active plug-in's entry in a mixer strip (Ardour's default dark theme).
readonly PLUGIN_ENTRY_COLOUR='rgb(98,46,46)'


failures=()
passes=()
ardour_pid="" xvfb_pid="" openbox_pid=""

log() { printf 'ardour-gui: %s\n' "$*"; }
now() { date +%s.%N; }
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
pass() { passes+=("$1"); log "PASS $1${2:+: $2}"; }
fail() { failures+=("$1"); log "FAIL $1: $2"; }

# wait_until <timeout seconds> <command...>: polls the command until it succeeds.
wait_until() {
  local timeout=$1; shift
  local deadline=$(( $(date +%s) + timeout ))
  until "$@"; do
    (( $(date +%s) >= deadline )) && return 1
    sleep 0.1
  done
}

# Every process started in this run carries its private HOME in its environment; that tells them
# from the processes of other runs on the machine, whatever their names.
run_processes() {
  grep -lsxzF "HOME=$HOME" /proc/[0-9]*/environ | sed -E 's|^/proc/([0-9]+)/environ$|\1|'
}
# The helper and its WebKit processes of this run.
helper_tree() {
  local pid
  for pid in $(run_processes); do
    grep -qE 'tondo-webview|WebKit' "/proc/$pid/cmdline" 2>/dev/null && echo "$pid"
  done
}
cpu_ticks() {
  local total=0 pid fields
  for pid in "$@"; do
    fields=$(sed -E 's/^.*\) //' "/proc/$pid/stat" 2>/dev/null) || continue
    total=$(( total + $(awk '{ print $12 + $13 }' <<<"$fields") ))
  done
  echo "$total"
}
# cpu_percent <seconds>: the helper tree's CPU over that many seconds, in % of one core.
cpu_percent() {
  local pids before after
  pids=$(helper_tree)
  before=$(cpu_ticks $pids)
  sleep "$1"   # a measuring window, not a wait for a condition
  after=$(cpu_ticks $pids)
  awk -v t="$(( after - before ))" -v hz="$(getconf CLK_TCK)" -v s="$1" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

# helper_pss_mb: the helper's processes' proportional share of memory (shared pages split among
# the processes that map them), in MB.
helper_pss_mb() {
  local pid total=0 kb
  for pid in $(helper_tree); do
    kb=$(awk '$1 == "Pss:" { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null)
    total=$(( total + ${kb:-0} ))
  done
  echo $(( total / 1024 ))
}

cleanup() {
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # Whatever of this run is still there (a helper that outlived Ardour is already a failure).
  local pid
  if [ -n "${HOME_OF_RUN:-}" ]; then
    for pid in $(run_processes); do kill -KILL "$pid" 2>/dev/null; done
  fi
  wait 2>/dev/null
}
trap cleanup EXIT

summary() {
  local figures="first paint ${paint_seconds:-n/a} s (again ${repaint_seconds:-n/a} s), helper CPU open ${cpu_open:-n/a} % hidden ${cpu_hiding:-n/a} then ${cpu_hidden:-n/a} % of a core, memory (PSS) open ${pss_open:-n/a} MB hidden ${pss_hidden:-n/a} MB"
  if [ ${#failures[@]} -eq 0 ]; then
    log "SUMMARY PASS (${passes[*]}) | $figures | logs in $work"
    exit 0
  fi
  log "SUMMARY FAIL (failed: ${failures[*]}; passed: ${passes[*]:-none}) | $figures | logs in $work"
  exit 1
}

abort() { fail "$1" "$2"; summary; }
trap 'fail run "stopped by a signal"; summary' TERM INT

# ---------------------------------------------------------------------------------------------
# A private home: the bundle, Ardour's settings, the probe hook.

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
export HOME="$work/home"
HOME_OF_RUN=$HOME
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
probe="$work/probe.txt"

# The home's folders, the bundle in ~/.vst3 and scanned, and the replacements of Ardour 7.3's
# AVX-512 vector routines (which write past the end of its buffers) that every Ardour process of
# this run preloads: the same preparation as the headless test's.
bash "$here/../ardour/prepare-home.sh" "$bundle" "$HOME" \
  || abort setup "preparing the private home failed (see above and $work/scan.log)"
export LD_PRELOAD="$work/ardour-avx512-fix.so"

ardour7-lua "$here/prepare-session.lua" "$here/../ardour/lua" "$work/session" tondo-gui "${SESSION_VALUES[@]}" > "$work/prepare.log" 2>&1 \
  || abort setup "preparing the session failed (see $work/prepare.log)"
read -r _ route_id processor_id < <(grep '^ids ' "$work/prepare.log")
[ -n "${processor_id:-}" ] || abort setup "no tondo in the prepared session"
# Mix's and Freeze's parameter indices, as the session lists them (names may hold spaces: "Sync
# Decay" is not "Decay").
parameter_index() {
  awk -v name="$1" '$1 == "param" { label = $3; for (i = 4; i < NF; i++) label = label " " $i; if (label == name) print $2 }' \
    "$work/prepare.log"
}
mix_index=$(parameter_index Mix) freeze_index=$(parameter_index Freeze)
[ -n "$mix_index" ] && [ -n "$freeze_index" ] \
  || abort setup "the prepared session lists no Mix or no Freeze parameter (see $work/prepare.log)"

# Ardour reopens the plug-in windows its session says were open.
session_file="$work/session/tondo-gui.ardour"
sed -i "s|</Session>|  <Extra><UI><Window name=\"P-$route_id-$processor_id\" visible=\"1\" x-off=\"40\" y-off=\"40\" x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/></UI></Extra>\n</Session>|" \
  "$session_file"

# Not a first run (no welcome wizard); the dummy backend listed and started without asking.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="$(date +%s)">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# The probe as a callback hook. Ardour restores a hook from a Lua table whose "f" is a chunk that
# returns the callback when called with the parameters; every signal bit is set, the callback
# itself only acts on the 100 ms timer.
hook_source=$(cat "$here/probe-hook.lua")
hook_state="s = {} s[\"n\"] = \"tondo GUI test probe\" s[\"s\"] = [==========[$hook_source]==========] s[\"f\"] = [==========[local ardour = function () end
$hook_source
return factory (...)]==========] s[\"a\"] = {} s[\"a\"][\"out\"] = \"$probe\""
cat > "$XDG_CONFIG_HOME/ardour7/ui_scripts" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<UIScripts>
  <ActionHooks>
    <LuaCallback lua="Lua 5.3" id="990000001" name="tondo GUI test probe" signals="$(printf '1%.0s' $(seq 64))">$(printf '%s' "$hook_state" | base64 -w0)</LuaCallback>
  </ActionHooks>
</UIScripts>
EOF

# ---------------------------------------------------------------------------------------------
# The display, the window manager, Ardour.

# A display and its window manager. On a busy machine a new server can lose its display to
# another one starting at the same moment; the pair is then started again, at most three times.
openbox_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
display_ready() { [ -s "$work/display" ]; }
start_display() {
  : > "$work/display"
  Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 30 display_ready || return 1
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  openbox > "$work/openbox.log" 2>&1 &
  openbox_pid=$!
  wait_until 30 openbox_ready
}
for attempt in 1 2 3; do
  start_display && break
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait $openbox_pid $xvfb_pid 2>/dev/null || true
  openbox_pid="" xvfb_pid=""
  [ "$attempt" = 3 ] && abort setup "no display with openbox after 3 attempts (see $work/xvfb.log, $work/openbox.log)"
  log "setup: the display or openbox did not come up (attempt $attempt), starting both again"
done

ardour -n -a "$session_file" > "$work/ardour.log" 2>&1 &
ardour_pid=$!
started=$(now)

# activate <window>: raises and focuses it through the window manager, as a click on it would.
activate() { timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1; }
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
plugin_window_shown() { plugin_window=$(find_window '^Verb: tondo'); [ -n "$plugin_window" ]; }
if ! wait_until 120 plugin_window_shown; then
  import -window root "$work/no-plugin-window.png" 2>/dev/null
  abort paint "Ardour did not open tondo's plug-in window (see $work/ardour.log, no-plugin-window.png)"
fi
window_shown=$(now)
main_window=$(find_window ' - Ardour$')
log "plug-in window shown $(seconds_between "$started" "$window_shown") s after starting Ardour"

# ---------------------------------------------------------------------------------------------
# paint: the editor area is the plug-in window's largest child (Ardour's toolbar is above it).

# Sets editor_x/editor_y/editor_w/editor_h to the absolute geometry of that child.
locate_editor() {
  local best=0 line geometry w h x y
  while read -r line; do
    geometry=$(grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+' <<<"$line") || continue
    read -r w h x y < <(sed -E 's/^([0-9]+)x([0-9]+)\S* +\+(-?[0-9]+)\+(-?[0-9]+)$/\1 \2 \3 \4/' <<<"$geometry")
    if (( w * h > best )); then
      best=$(( w * h )); editor_w=$w; editor_h=$h; editor_x=$x; editor_y=$y
    fi
  done < <(xwininfo -children -id "$plugin_window" 2>/dev/null | grep -E '^ +0x')
  (( best > 0 ))
}

# Screenshot of the editor area into $1.
shoot_editor() {
  import -window root -crop "${editor_w}x${editor_h}+${editor_x}+${editor_y}" +repage "$1" 2>/dev/null
}

# Bounding box "WxH+X+Y" of the vivid (pink/magenta) pixels of an image: knob rings, bloom bars,
# the lit tile. A blank, grey, black or half-built page has none there or elsewhere.
vivid_box() {
  convert "$1" \( -clone 0 -channel R -separate +channel -threshold 85% \) \
    \( -clone 0 -channel G -separate +channel -negate -threshold 45% \) \
    \( -clone 0 -channel B -separate +channel -threshold 40% \) -delete 0 \
    -evaluate-sequence min -bordercolor black -border 1 -format '%@' info: 2>/dev/null
}

close_to() { local d=$(( $1 - $2 )); (( d < 0 )) && d=$(( -d )); (( d <= VIVID_BOX_TOLERANCE )); }

# lit <image> "x y w h": the patch is pink (red well above green), not grey.
lit() {
  local x y w h
  read -r x y w h <<<"$2"
  convert "$1" -crop "${w}x${h}+${x}+${y}" +repage -format '%[fx:255 * (mean.r - mean.g) > 40 ? 1 : 0]' \
    info: 2>/dev/null | grep -qx 1
}

# True once the editor area shows the laid-out page with the values expected: its vivid pixels'
# box where the layout puts it, the MIX ring lit past its top, FREEZE lit when $freeze_expected is
# yes and grey when it is no.
freeze_expected=yes
page_painted() {
  locate_editor || return 1
  (( editor_w == EDITOR_W && editor_h == EDITOR_H )) || return 1
  shoot_editor "$work/paint.png" || return 1
  local box w h x y
  box=$(vivid_box "$work/paint.png")
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
  w=${BASH_REMATCH[1]}; h=${BASH_REMATCH[2]}; x=$(( BASH_REMATCH[3] - 1 )); y=$(( BASH_REMATCH[4] - 1 ))
  last_box="${w}x${h}+${x}+${y}"
  mix_shown=no freeze_shown=no
  lit "$work/paint.png" "$MIX_RING_TOP" && mix_shown=yes
  lit "$work/paint.png" "$FREEZE_BUTTON" && freeze_shown=yes
  close_to "$x" "$VIVID_BOX_X" && close_to "$y" "$VIVID_BOX_Y" &&
    close_to "$w" "$VIVID_BOX_W" && close_to "$h" "$VIVID_BOX_H" &&
    [ "$mix_shown" = yes ] && [ "$freeze_shown" = "$freeze_expected" ]
}

last_box="none" mix_shown="?" freeze_shown="?"
if wait_until 60 page_painted; then
  painted=$(now)
  paint_seconds=$(seconds_between "$window_shown" "$painted")
  cp "$work/paint.png" "$work/painted.png"
  pass paint "page laid out in the ${editor_w}x${editor_h} editor with the session's MIX and FREEZE, vivid box $last_box, first paint ${paint_seconds} s after the window showed"
else
  import -window root "$work/not-painted.png" 2>/dev/null
  fail paint "no laid-out page with the session's values in the plug-in window within 60 s (editor ${editor_w:-?}x${editor_h:-?}, vivid box $last_box, expected ${VIVID_BOX_W}x${VIVID_BOX_H}+${VIVID_BOX_X}+${VIVID_BOX_Y}; MIX ring lit past its top: $mix_shown; FREEZE lit: $freeze_shown; see paint.png, not-painted.png)"
  # The other checks still tell something as long as there is an editor to drive.
  locate_editor || abort paint "no editor inside the plug-in window"
fi

# ---------------------------------------------------------------------------------------------
# The probe: Ardour's values.

probe_ready() { [ -s "$probe" ] && grep -q "^control $mix_index " "$probe"; }
wait_until 30 probe_ready || abort probe "the probe hook never wrote $probe (Ardour did not load it)"
control_value() { awk -v i="$1" '$1 == "control" && $2 == i { print $3 }' "$probe"; }
# tell_ardour <line>...: commands for the probe hook to run in Ardour's GUI.
tell_ardour() { printf '%s\n' "$@" > "$probe.cmd.part" && mv "$probe.cmd.part" "$probe.cmd"; }
rolling() { grep -q '^rolling 1$' "$probe"; }

# ---------------------------------------------------------------------------------------------
# knob: drag MIX up by 80 px in small steps, as a hand would.

# drag_up_holding <page x> <page y> <pixels> <condition>: presses there and moves up in 5 px
# steps; the button is held until the condition holds (10 s at most), as a hand holds a knob while
# watching it. Returns the condition's status.
drag_up_holding() {
  local status
  xdotool mousemove --sync $(( editor_x + $1 )) $(( editor_y + $2 )) mousedown 1
  for _ in $(seq $(( $3 / 5 ))); do xdotool mousemove_relative --sync -- 0 -5; done
  wait_until 10 "$4"
  status=$?
  xdotool mouseup 1
  return $status
}

mix_start=$(control_value "$mix_index")
activate "$plugin_window"
mix_raised() { awk -v a="$(control_value "$mix_index")" -v b="$mix_start" 'BEGIN { exit !(a > b + 0.05) }'; }
if drag_up_holding "$MIX_X" "$MIX_Y" 80 mix_raised; then
  pass knob "Ardour's Mix went from $mix_start to $(control_value "$mix_index")"
else
  fail knob "Ardour's Mix stayed at $(control_value "$mix_index") (was $mix_start) while the MIX knob was dragged up"
fi
shoot_editor "$work/after-drag.png"

# ---------------------------------------------------------------------------------------------
# keyboard: a click on the page, then space, which Ardour binds to start/stop the transport.

if rolling; then abort keyboard "the transport was already rolling"; fi
activate "$plugin_window"
xdotool mousemove --sync $(( editor_x + BRAND_X )) $(( editor_y + BRAND_Y )) click 1
xdotool key space
if wait_until 10 rolling; then
  pass keyboard "space after a click on the page started Ardour's transport"
else
  focus=$(xdotool getwindowfocus -f 2>/dev/null)
  fail keyboard "space after a click on the page did not reach Ardour (X keyboard focus on window $focus: $(xprop -id "$focus" WM_CLASS 2>/dev/null | sed 's/^.*= //'))"
fi

# ---------------------------------------------------------------------------------------------
# bloom, buttons, touch: the page against Ardour's presets, its mouse buttons and its automation.
# They run with the editor at its initial size (page pixels are screenshot pixels) and the
# transport rolling, and leave the session's Mix as it was for the checks after them.

# The bloom scene's box "x y w h" in page pixels, and the LUSH, RES and DECAY knobs' centres.
readonly BLOOM_SCENE="387 113 605 141"
readonly LUSH_X=204 LUSH_Y=353 RES_X=808 RES_Y=315 DECAY_X=124 DECAY_Y=353

bloom_tool() { python3 "$here/bloom-display.py" "$@"; }
# The Plate shape as the processor computes it, to four decimals.
plate_shape=$(awk 'BEGIN { for (i = 0; i < 16; i++) printf "%s%.4f", (i ? "," : ""), 0.3 + 0.65 * i / 15 }')

# tell_ardour_and_wait <line>...: the commands, once the probe hook has taken and run them.
tell_ardour_and_wait() {
  tell_ardour "$@"
  commands_taken() { [ ! -e "$probe.cmd" ]; }
  wait_until 10 commands_taken && sleep 0.3   # one more probe cycle runs them to the end
}

# saved_bloom: Ardour saves the session; prints the processor's bloom profile as saved.
saved_bloom() {
  touch "$work/before-save"
  sleep 0.05
  tell_ardour "action Common Save"
  session_saved() { [ "$session_file" -nt "$work/before-save" ]; }
  wait_until 15 session_saved || return 1
  sleep 0.5   # Ardour writes the file whole, then renames it; let it finish
  bloom_tool saved "$session_file"
}

# press_at <button> <page x> <page y> [<dx> <dy> <steps>]: presses there, moves by (dx, dy) in
# that many steps, and releases, as a hand would.
press_at() {
  local button=$1 x=$2 y=$3 dx=${4:-0} dy=${5:-0} steps=${6:-0} i
  xdotool mousemove --sync $(( editor_x + x )) $(( editor_y + y )) mousedown "$button"
  for (( i = 0; i < steps; i++ )); do
    xdotool mousemove_relative --sync -- $(( dx / steps )) $(( dy / steps ))
  done
  sleep 0.1
  xdotool mouseup "$button"
}

# scene_point <band> <height as a fraction of the scene>: "x y" in page pixels.
scene_point() {
  local sx sy sw sh
  read -r sx sy sw sh <<<"$BLOOM_SCENE"
  awk -v b="$1" -v f="$2" -v x="$sx" -v y="$sy" -v w="$sw" -v h="$sh" \
    'BEGIN { printf "%d %d\n", x + w * (b + 0.5) / 16, y + h * f }'
}

# within <tolerance> <gains a> <gains b>: every band within the tolerance; prints the worst band.
within() {
  awk -v t="$1" -v a="$2" -v b="$3" 'BEGIN {
    n = split(a, x, ","); split(b, y, ","); worst = 0; band = 0
    for (i = 1; i <= n; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > worst) { worst = d; band = i - 1 } }
    printf "largest difference %.3f in band %d\n", worst, band
    exit !(n == 16 && worst <= t) }'
}

# The page's drawn profile, read off a screenshot against the reference bloom-plate.png.
shown_bloom() {
  shoot_editor "$work/bloom-shown.png" &&
    bloom_tool shown "$work/bloom-shown.png" "$BLOOM_SCENE" "$work/bloom-plate.png" "$plate_shape"
}

check_bloom_follows_host_program() {
  # Plate from Ardour's preset list: the program changes, so the page reads the profile; that
  # screenshot is the reference that the page's other pictures are read against.
  tell_ardour_and_wait "preset Plate"
  shows_plate() {
    shoot_editor "$work/bloom-plate.png" &&
      bloom_tool shown "$work/bloom-plate.png" "$BLOOM_SCENE" "$work/bloom-plate.png" "$plate_shape" >/dev/null
  }
  if ! wait_until 15 shows_plate; then
    fail bloom "the page did not draw Plate's shape after Ardour chose Plate (see bloom-plate.png)"
    return
  fi

  # A stroke lifts band 0 to full gain and reaches the processor.
  activate "$plugin_window"
  press_at 1 $(scene_point 0 0.02)
  local saved shown
  band0_raised() { saved=$(saved_bloom) && awk -v g="${saved%%,*}" 'BEGIN { exit !(g > 0.9) }'; }
  if ! wait_until 20 band0_raised; then
    fail bloom "a stroke on band 0 did not reach the processor (saved bloom ${saved:-none})"
    return
  fi

  # Plate again, the program that is current.
  tell_ardour_and_wait "preset Plate"
  saved=$(saved_bloom)
  if ! within 0.001 "$saved" "$plate_shape" >/dev/null; then
    fail bloom "Ardour's Plate chosen again did not give the processor Plate's shape (saved bloom $saved)"
    return
  fi
  shows_saved() { shown=$(shown_bloom) && within 0.1 "$shown" "$saved" >/dev/null; }
  if wait_until 10 shows_saved; then
    pass bloom "Plate chosen again from Ardour's preset list: the page draws the processor's profile ($(within 0.1 "$shown" "$saved"))"
  else
    cp "$work/bloom-shown.png" "$work/bloom-stale.png"
    fail bloom "Plate chosen again from Ardour's preset list: the page draws ${shown:-nothing readable}, the processor has $saved ($(within 0.1 "${shown:-0}" "$saved"); see bloom-stale.png)"
    return
  fi

  # The next stroke touches band 15 only; the preset's shape stays in every other band.
  press_at 1 $(scene_point 15 0.47)
  band15_painted() { saved=$(saved_bloom) && awk -v g="${saved##*,}" 'BEGIN { exit !(g < 0.6) }'; }
  if ! wait_until 20 band15_painted; then
    fail stroke "a stroke on band 15 did not reach the processor (saved bloom ${saved:-none})"
  elif within 0.001 "$saved" "${plate_shape%,*},${saved##*,}" >/dev/null; then
    pass stroke "the next stroke kept Plate's shape in the 15 bands it did not touch"
  else
    fail stroke "the next stroke overwrote Plate's shape: saved bloom $saved, Plate is $plate_shape"
  fi
}

check_other_buttons_change_nothing() {
  local controls_before bloom_before bloom_after controls_after
  activate "$plugin_window"
  bloom_before=$(saved_bloom)
  controls_before=$(grep '^control ' "$probe")
  press_at 3 "$LUSH_X" "$LUSH_Y" 0 -100 20
  press_at 2 "$RES_X" "$RES_Y" 0 -100 20
  press_at 3 $(scene_point 8 0.1) 0 60 6
  press_at 2 $(scene_point 4 0.8) 0 -60 6
  sleep 1   # a window for any change to show, not a wait for a condition
  touch "$work/after-drags"
  probe_fresh() { [ "$probe" -nt "$work/after-drags" ]; }
  if ! wait_until 5 probe_fresh || [ -z "$bloom_before" ]; then
    fail buttons "Ardour stopped answering (no fresh probe or no saved session; see ardour.log)"
    return
  fi
  controls_after=$(grep '^control ' "$probe")
  bloom_after=$(saved_bloom)
  if [ "$controls_after" = "$controls_before" ] && [ "$bloom_after" = "$bloom_before" ]; then
    pass buttons "right and middle drags on LUSH, RES and the bloom display changed no value in Ardour and not the bloom profile"
  else
    fail buttons "right or middle drags changed something: $(diff <(echo "$controls_before") <(echo "$controls_after") | grep '^[<>]' | tr '\n' ' ')bloom before $bloom_before after $bloom_after"
  fi
}

check_decay_drag_under_touch() {
  local decay_index decay_start points_start
  decay_index=$(parameter_index Decay)
  # A lane with points, as a musician's earlier pass leaves it (an empty lane plays nothing back).
  tell_ardour_and_wait "lane $decay_index" "automation $decay_index Touch"
  lane_points() { awk -v i="$decay_index" '$1 == "automation" && $2 == i { print $4 }' "$probe"; }
  lane_ready() { [ "$(lane_points)" = 2 ]; }
  if ! wait_until 10 lane_ready; then
    fail touch "Decay's lane did not get its two points in Touch mode (probe: $(grep '^automation' "$probe" | tr '\n' ' '))"
    return
  fi
  sleep 0.5   # Ardour plays the lane back from the next cycle on
  decay_start=$(control_value "$decay_index") points_start=$(lane_points)
  activate "$plugin_window"
  # Touched, Ardour takes the drag's values and records them on the lane; untouched, it plays the
  # lane over them and records nothing (the value alone may catch a drag's value between cycles).
  decay_touched() {
    awk -v a="$(control_value "$decay_index")" -v b="$decay_start" -v n="$(lane_points)" -v m="$points_start" \
      'BEGIN { d = a - b; exit !((d > 0.05 || d < -0.05) && n > m) }'
  }
  if drag_up_holding "$DECAY_X" "$DECAY_Y" 100 decay_touched; then
    pass touch "with Decay's lane in Touch, dragging DECAY took Ardour's Decay from $decay_start to $(control_value "$decay_index") and recorded $(( $(lane_points) - points_start )) points on the lane"
  else
    fail touch "with Decay's lane in Touch, dragging DECAY up 100 px left Ardour's Decay at $(control_value "$decay_index") (was $decay_start) and the lane at $(lane_points) points (was $points_start)"
  fi
  tell_ardour_and_wait "automation $decay_index Off"
}

check_user_preset() {
  local lush_index
  lush_index=$(parameter_index Lush)
  # The plug-in takes Ardour's edits with the blocks it runs next; the preset is saved after them.
  tell_ardour_and_wait "set $mix_index 0.31" "set $lush_index 0.62"
  sleep 0.3
  tell_ardour_and_wait "save-preset GUI Room"
  tell_ardour_and_wait "set $mix_index 0.93" "set $lush_index 0.08"
  sleep 0.3
  tell_ardour_and_wait "preset GUI Room"
  shows_preset() {
    awk -v m="$(control_value "$mix_index")" -v l="$(control_value "$lush_index")" \
      'BEGIN { exit !(m - 0.31 < 0.001 && 0.31 - m < 0.001 && l - 0.62 < 0.001 && 0.62 - l < 0.001) }'
  }
  if wait_until 10 shows_preset; then
    pass preset "the user preset saved in Ardour, loaded from its preset list, gave Ardour Mix $(control_value "$mix_index") and Lush $(control_value "$lush_index")"
    return
  fi
  touch "$work/after-preset"
  probe_fresh() { [ "$probe" -nt "$work/after-preset" ]; }
  if ! wait_until 5 probe_fresh; then
    fail preset "Ardour stopped answering after loading the user preset (hung; see ardour.log)"
  else
    fail preset "after loading the user preset Ardour shows Mix $(control_value "$mix_index") and Lush $(control_value "$lush_index"), saved were 0.31 and 0.62"
  fi
}

decay_index_known=$(parameter_index Decay)
if ! locate_editor || (( editor_w != EDITOR_W || editor_h != EDITOR_H )); then
  fail bloom "the editor is not at its initial ${EDITOR_W}x${EDITOR_H} (${editor_w:-?}x${editor_h:-?}), where the page's positions are known"
elif [ -z "$decay_index_known" ]; then
  fail touch "the prepared session lists no Decay parameter"
else
  if ! rolling; then
    tell_ardour_and_wait "action Transport ToggleRoll"
    wait_until 10 rolling || log "the transport does not roll; Touch is checked without it"
  fi
  check_bloom_follows_host_program
  check_other_buttons_change_nothing
  check_decay_drag_under_touch
  check_user_preset
  # Plate and the preset set Mix; the checks after these expect the session's Mix.
  tell_ardour_and_wait "set $mix_index ${SESSION_VALUES[0]#Mix=}"
fi

# ---------------------------------------------------------------------------------------------
# Figures: the helper's CPU and memory (tondo-webview and its WebKit processes) while the plug-in
# window is open and while it is closed.

helper_pids=$(helper_tree | tr '\n' ' ')
log "helper processes of this run: $helper_pids"
cpu_open=$(cpu_percent "$CPU_SECONDS")
pss_open=$(helper_pss_mb)
log "helper with the editor open: CPU $cpu_open % of a core, memory (PSS) $pss_open MB"

# Close the plug-in window as a user does (the window manager's close); Ardour hides it.
activate "$plugin_window"
xdotool key alt+F4
plugin_window_hidden() { xwininfo -id "$plugin_window" 2>/dev/null | grep -q 'IsUnMapped'; }
if wait_until 10 plugin_window_hidden; then
  # Two windows back to back: what closing costs at once, and what stays.
  cpu_hiding=$(cpu_percent "$CPU_SECONDS")
  cpu_hidden=$(cpu_percent "$CPU_SECONDS")
  pss_hidden=$(helper_pss_mb)
  log "helper with the plug-in window closed: CPU $cpu_hiding % of a core in the first ${CPU_SECONDS} s, then $cpu_hidden %, memory (PSS) $pss_hidden MB"
else
  log "the plug-in window did not close; no hidden CPU figure"
fi

# ---------------------------------------------------------------------------------------------
# reopen: while the window is closed, Freeze goes off in Ardour; the window opened again from the
# mixer strip (a double-click on tondo's entry) must show that.

# Sets entry_x/entry_y to the centre (absolute) of tondo's entry in the mixer strip, once the mixer
# is on screen: the largest wide, low patch of the colour Ardour paints an active plug-in's entry
# with.
tondo_entry() {
  local gx gy gw gh x y
  read -r gx gy gw gh < <(xwininfo -id "$main_window" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { if (w) print x, y, w, h }')
  [ -n "${gh:-}" ] || return 1
  import -window root -crop "${gw}x${gh}+${gx}+${gy}" +repage "$work/mixer.png" 2>/dev/null || return 1
  read -r x y < <(convert "$work/mixer.png" -fuzz 3% -fill 'rgb(1,2,3)' -opaque "$PLUGIN_ENTRY_COLOUR" \
      -fuzz 0 -fill white -opaque 'rgb(1,2,3)' -fill black +opaque white \
      -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '($NF == "gray(255)" || $NF == "srgb(255,255,255)") {
           split($2, g, /[x+]/)   # an entry is a wide, low bar (a playhead line is tall and thin)
           if (g[1] >= 40 && g[2] <= 30 && $(NF - 1) > best) { best = $(NF - 1); split($3, c, ","); cx = c[1]; cy = c[2] }
         }
         END { if (best > 200) printf "%d %d\n", cx, cy }')
  [ -n "${y:-}" ] || return 1
  entry_x=$(( gx + x )) entry_y=$(( gy + y ))
}

if [ -n "${cpu_hidden:-}" ]; then
  tell_ardour "set $freeze_index 0" "action Common show-mixer"
  freeze_off() { [ "$(control_value "$freeze_index")" = 0.000000 ]; }
  if wait_until 10 freeze_off && wait_until 20 tondo_entry; then
    activate "$main_window"
    xdotool mousemove --sync "$entry_x" "$entry_y" click --repeat 2 --delay 80 1
    plugin_window_viewable() { xwininfo -id "$plugin_window" 2>/dev/null | grep -q 'IsViewable'; }
    if wait_until 30 plugin_window_viewable; then
      reshown=$(now)
      freeze_expected=no last_box="none" mix_shown="?" freeze_shown="?"
      if wait_until 60 page_painted; then
        repaint_seconds=$(seconds_between "$reshown" "$(now)")
        cp "$work/paint.png" "$work/repainted.png"
        pass reopen "the page opened again shows Freeze off, as Ardour set it while the window was closed; first paint ${repaint_seconds} s after the window showed"
      else
        fail reopen "the page opened again does not show the current values within 60 s (vivid box $last_box; MIX ring lit past its top: $mix_shown; FREEZE lit: $freeze_shown, expected no; see paint.png)"
      fi
    else
      import -window root "$work/no-reopen.png" 2>/dev/null
      fail reopen "a double-click on tondo's entry in the mixer strip (at $entry_x,$entry_y) did not show the plug-in window again (see mixer.png, no-reopen.png)"
    fi
  else
    import -window root "$work/no-mixer-entry.png" 2>/dev/null
    fail reopen "Freeze did not go off in Ardour or tondo's entry in the mixer strip was not found (see no-mixer-entry.png)"
  fi
else
  fail reopen "the plug-in window did not close on the window manager's close (Alt+F4)"
fi

# ---------------------------------------------------------------------------------------------
# resize: the window manager (openbox) resizes the plug-in window to sizes far beyond the editor's
# limits and off its ratio; each time, the editor inside ends within 620x300 to 1600x774 and within
# 2 % of the ratio 60/29. Ardour hands its window's size to the plug-in as it is; the plug-in keeps
# its limits and asks Ardour to fit the window to the editor. The window gets its size back after.

readonly EDITOR_MIN_W=620 EDITOR_MIN_H=300 EDITOR_MAX_W=1600 EDITOR_MAX_H=774 EDITOR_RATIO=60/29
readonly RESIZES=("1900 1050" "1900 600" "1100 1000" "700 420" "1400 760")

# Sets peer_w/peer_h to the size of tondo's own window inside the plug-in window: the outermost
# window below Ardour's that carries a process id (JUCE's windows do; Ardour's child widgets'
# windows do not), which is the editor.
editor_window_size() {
  local id pid
  for id in $(xwininfo -tree -id "$plugin_window" 2>/dev/null | grep -oE '^ +0x[0-9a-f]+' | tr -d ' '); do
    pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -oE '[0-9]+$') || continue
    read -r peer_w peer_h < <(xwininfo -id "$id" 2>/dev/null | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
    [ -n "${peer_h:-}" ] && return 0
  done
  return 1
}

# The editor's size, once it has stopped changing (Ardour and the plug-in answer each other).
settled_editor_size() {
  local before=""
  for _ in $(seq 40); do
    sleep 0.25   # the interval between two looks at a size that may still change
    editor_window_size || continue
    [ "$before" = "$peer_w $peer_h" ] && return 0
    before="$peer_w $peer_h"
  done
  return 1
}

within_limits_and_ratio() {
  awk -v w="$1" -v h="$2" -v r="$EDITOR_RATIO" -v a="$EDITOR_MIN_W" -v b="$EDITOR_MIN_H" \
      -v c="$EDITOR_MAX_W" -v d="$EDITOR_MAX_H" \
    'BEGIN { split(r, q, "/"); off = w / h / (q[1] / q[2]) - 1; if (off < 0) off = -off
             exit !(w >= a && w <= c && h >= b && h <= d && off <= 0.02) }'
}

check_resize() {
  local original_w original_h size w h results=() bad=()
  read -r original_w original_h < <(xwininfo -id "$plugin_window" 2>/dev/null | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')
  log "resize: the plug-in window's size hints: $(xprop -id "$plugin_window" WM_NORMAL_HINTS 2>/dev/null | grep -i 'minimum size' | sed 's/^[[:space:]]*//')"
  for size in "${RESIZES[@]}"; do
    read -r w h <<<"$size"
    activate "$plugin_window"
    xdotool windowsize "$plugin_window" "$w" "$h"
    if ! settled_editor_size; then
      bad+=("${w}x${h}: no editor size")
      continue
    fi
    locate_editor
    results+=("${w}x${h} -> editor ${peer_w}x${peer_h} in ${editor_w}x${editor_h}")
    within_limits_and_ratio "$peer_w" "$peer_h" || bad+=("${w}x${h} gave ${peer_w}x${peer_h}")
  done
  xdotool windowsize "$plugin_window" "$original_w" "$original_h"
  settled_editor_size
  if [ ${#bad[@]} -eq 0 ]; then
    pass resize "window-manager resizes kept the editor within its limits and ratio: ${results[*]}"
  else
    import -window root "$work/resize.png" 2>/dev/null
    fail resize "the editor left its limits or ratio: ${bad[*]} (all: ${results[*]}; see resize.png)"
  fi
}
check_resize

# ---------------------------------------------------------------------------------------------
# quit: stop the transport, save, quit; nothing of the helper may stay.

activate "$main_window"
if rolling; then
  xdotool key space
  not_rolling() { ! rolling; }
  wait_until 10 not_rolling || log "the transport did not stop"
fi
xdotool key ctrl+s
xdotool key ctrl+q
ardour_gone() { ! kill -0 "$ardour_pid" 2>/dev/null; }
if wait_until 60 ardour_gone; then
  wait "$ardour_pid" 2>/dev/null
  ardour_pid=""
  helper_gone() { [ -z "$(helper_tree)" ]; }
  if wait_until 15 helper_gone; then
    pass quit "Ardour quit and no tondo-webview or WebKit process of this run is left"
  else
    fail quit "left after Ardour quit: $(for p in $(helper_tree); do tr '\0' ' ' < "/proc/$p/cmdline"; echo -n "; "; done)"
  fi
else
  import -window root "$work/no-quit.png" 2>/dev/null
  fail quit "Ardour did not quit within 60 s of Ctrl+Q (see no-quit.png)"
fi

summary

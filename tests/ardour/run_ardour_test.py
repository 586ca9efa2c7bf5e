#!/usr/bin/env python3
"""Headless test of the built tondo.vst3 bundle in Ardour 7.

Ardour runs as `ardour7-lua` (Lua session scripting, "None (Dummy)" audio backend) in a private
HOME and private XDG folders, so the user's Ardour settings, plug-in cache and presets are never
touched. Checked, each from Ardour's side:
  - Ardour's VST3 scanner and plug-in manager see tondo with its identity;
  - each factory program chosen from Ardour's preset list gives Ardour's own parameter values of
    that preset at once (plug-in active or deactivated), and nothing the plug-in sends later puts
    a value back over a newer one;
  - a session with a program chosen from Ardour's preset list, then edited, saved and opened in a
    new Ardour process keeps the edits;
  - a user preset saved in Ardour after edits, loaded from Ardour's preset list over other values,
    gives Ardour and the plug-in the preset's values (and the load returns: a hang fails the step
    by its timeout);
  - a render (export) of a short burst through tondo shows the reverb tail.

Every Ardour step is its own process. On a CPU with AVX-512, Ardour 7.3's own vector routines
write past the end of its buffers and it then crashes now and then, mostly after an export; every
Ardour process of the test therefore runs with plain replacements of those routines
(ardour_avx512_fix.cpp, preloaded). A step that still dies from a signal is run again once, and
the output says so. Any other failure is a failure.

Usage: run_ardour_test.py BUNDLE [--keep]
"""

import argparse
import base64
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
import xml.etree.ElementTree as ElementTree
from collections import namedtuple
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
LUA_DIR = HERE / "lua"

ARDOUR_LUA = "ardour7-lua"
ARDOUR_LIB_DIR = Path("/usr/lib/ardour7")
VST3_SCANNER = ARDOUR_LIB_DIR / "ardour-vst3-scanner"
PREPARE_HOME = HERE / "prepare-home.sh"

# The VST3 class ID that JUCE derives from the manufacturer and plug-in codes ("Orvk", "Tndo");
# sessions and presets refer to the plug-in by it, so it must never change.
TONDO_UID = "ABCDEF019182FAEB4F72766B546E646F"
IDENTITY = {"name": "tondo", "vendor": "quietfieldworks", "category": "Fx|Reverb",
            "n_inputs": "2", "n_outputs": "2", "uid": TONDO_UID}

MAX_RETRIES = 1
STEP_TIMEOUT_SECONDS = 90
TOLERANCE = 5e-4

# The session of the saved-edits check: bus name and the program chosen on it.
EDITED_SESSION_BUSES = [("Drums", 2), ("Glue", 7)]
# The edits made after choosing the program: parameter id, label, value (normalised = plain here).
EDITS = [("mix", "Mix", 0.66), ("freeze", "Freeze", 1.0), ("syncDecay", "Sync Decay", 1.0)]
EDITS_SHOWN = {label: value for _, label, value in EDITS}
EDITS_STORED = {ident: value for ident, _, value in EDITS}

# The user preset: its name, and the values set before Ardour saves it (label, normalised value).
USER_PRESET = "Late Room"
USER_PRESET_VALUES = [("Mix", 0.33), ("Decay", 0.8), ("Width", 0.25), ("Freeze", 1.0), ("Sync Decay", 1.0)]
# The whole step takes Ardour a few seconds; a load that hangs fails it this soon.
USER_PRESET_TIMEOUT_SECONDS = 20

RENDER_SECONDS = 2.5


# --- What the plug-in's sources say a program sets -------------------------------------------

def read_parameter_ranges():
    """Label and normalisation of each float parameter and of each toggle, by parameter id."""
    text = (REPO / "source/processor/ParameterLayout.cpp").read_text()
    ranges = {}
    float_pattern = (r'addFloat\(layout, id::(\w+), "([^"]+)", ([-\d.]+)f, ([-\d.]+)f, '
                     r'([-\d.]+)f, ([-\d.]+)f\)')
    for ident, label, start, end, skew, _ in re.findall(float_pattern, text):
        ranges[ident] = (label, float(start), float(end), float(skew))
    for ident, label in re.findall(r'addBool\(layout, id::(\w+), "([^"]+)"', text):
        ranges[ident] = (label, 0.0, 1.0, 1.0)
    if not ranges:
        raise SystemExit("cannot read the parameter layout from ParameterLayout.cpp")
    return ranges


def normalise(value, start, end, skew):
    """JUCE's NormalisableRange::convertTo0to1 for a range with a skew and no interval."""
    proportion = min(1.0, max(0.0, (value - start) / (end - start)))
    return proportion if skew == 1.0 else proportion ** skew


# A factory program as the host shows it ({label: normalised value}) and as the plug-in stores it
# ({parameter id: plain value}), for the parameters a program sets.
Program = namedtuple("Program", "name shown stored")


def read_factory_programs():
    """The factory programs in program order."""
    header = (REPO / "source/processor/FactoryPresets.h").read_text()
    struct_body = re.search(r"struct Preset\s*{(.*?)};", header, re.S).group(1)
    fields = re.findall(r"\b(?:float|int)\s+(\w+);", struct_body)

    ranges = read_parameter_ranges()
    table = (REPO / "source/processor/FactoryPresets.cpp").read_text()
    programs = []
    for row in re.findall(r'{\s*"([^"]+)",([^}]*)}', table):
        name, numbers = row[0], [float(x.strip().rstrip("f")) for x in row[1].split(",") if x.strip()]
        shown, stored = {}, {}
        for field, number in zip(fields, numbers):
            if field in ranges:
                label, start, end, skew = ranges[field]
                shown[label] = normalise(number, start, end, skew)
                stored[field] = number
        # A program turns freeze and tempo-synced decay off.
        for toggle in ("freeze", "syncDecay"):
            shown[ranges[toggle][0]] = 0.0
            stored[toggle] = 0.0
        programs.append(Program(name, shown, stored))
    if len(programs) != 8:
        raise SystemExit(f"expected 8 factory programs in FactoryPresets.cpp, read {len(programs)}")
    return programs


# --- Checks --------------------------------------------------------------------------------------

class Checks:
    def __init__(self):
        self.failed = []
        self.count = 0

    def check(self, name, ok, detail=""):
        self.count += 1
        if ok:
            print(f"  ok    {name}")
        else:
            self.failed.append(name)
            print(f"  FAIL  {name}" + (f": {detail}" if detail else ""))
        return ok

    def values(self, name, actual, expected, missing="not reported"):
        """Checks that `actual` ({key: value}, None when nothing was reported) holds `expected`."""
        if actual is None:
            return self.check(name, False, missing)
        wrong = differences(actual, expected)
        return self.check(name, not wrong, wrong)


def differences(actual, expected):
    """Human-readable list of the expected values that `actual` does not hold."""
    wrong = []
    for key, want in expected.items():
        have = actual.get(key)
        if have is None:
            wrong.append(f"{key} missing")
        elif abs(have - want) > TOLERANCE * max(1.0, abs(want)):
            wrong.append(f"{key} {have:.4f} (want {want:.4f})")
    return ", ".join(wrong)


# --- Running Ardour ------------------------------------------------------------------------------

class Ardour:
    """ardour7-lua in a private HOME that prepare-home.sh makes (it also runs Ardour's VST3 scanner)."""

    def __init__(self, root):
        self.root = root
        self.home = root / "home"
        self.env = dict(os.environ)
        self.env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            # JUCE opens $DISPLAY (":0.0" when unset) even in a host without a GUI, and a plug-in
            # installs no X I/O error handler: should some other X server on :0 go away while
            # Ardour runs, Xlib would end Ardour. An unused display keeps the test on its own.
            "DISPLAY": unused_x_display(),
        })
        # prepare-home.sh builds the replacements of Ardour 7.3's AVX-512 routines there.
        self.env["LD_PRELOAD"] = str(root / "ardour-avx512-fix.so")
        self.retries = 0

    def install(self, bundle):
        """Runs prepare-home.sh (the bundle in the private ~/.vst3, back-dated, scanned by Ardour's
        VST3 scanner) and puts the burst generator in Ardour's script folder.

        Returns (prepare-home.sh's result, the scan caches, its output and the scanner's log)."""
        result = subprocess.run(["bash", str(PREPARE_HOME), str(bundle), str(self.home)],
                                env=self.env, capture_output=True, text=True, errors="replace",
                                timeout=STEP_TIMEOUT_SECONDS)
        scripts = self.home / ".config" / "ardour7" / "scripts"
        scripts.mkdir(parents=True, exist_ok=True)
        shutil.copy(LUA_DIR / "burst_generator.lua", scripts / "tondo_test_burst.lua")
        scan_log = self.root / "scan.log"
        log = scan_log.read_text(errors="replace") if scan_log.exists() else ""
        caches = list((self.home / ".cache" / "ardour7" / "vst").glob("*.v3i"))
        return result, caches, log + result.stdout + result.stderr

    def run_lua(self, step, script, *args, creates=(), timeout=STEP_TIMEOUT_SECONDS):
        """Runs one Lua script in a new Ardour process; returns (ok, TONDO lines, output).

        A run that dies from a signal is repeated, at most MAX_RETRIES times, after removing the
        folders it `creates`. A run that outlasts `timeout` seconds is ended and fails."""
        command = [ARDOUR_LUA, str(LUA_DIR / script), str(LUA_DIR), *map(str, args)]
        for attempt in range(MAX_RETRIES + 1):
            for folder in creates:
                shutil.rmtree(folder, ignore_errors=True)
            try:
                result = subprocess.run(command, env=self.env, cwd=self.root, capture_output=True,
                                        text=True, errors="replace", timeout=timeout)
            except subprocess.TimeoutExpired as expired:
                output = expired.stdout or b""
                output = output.decode(errors="replace") if isinstance(output, bytes) else output
                return False, [], (f"{step}: Ardour did not finish within {timeout} s (hung?)\n"
                                   f"{tail(output)}")
            output = result.stdout + result.stderr
            if result.returncode < 0 and attempt < MAX_RETRIES:
                self.retries += 1
                print(f"  note  {step}: Ardour died from {signal_name(-result.returncode)}; "
                      f"retrying ({attempt + 1} of {MAX_RETRIES})")
                continue
            lines = [line.split("\t")[1:] for line in result.stdout.splitlines()
                     if line.startswith("TONDO\t")]
            if result.returncode != 0:
                how = (f"died from {signal_name(-result.returncode)}" if result.returncode < 0
                       else f"exited with {result.returncode}")
                return False, lines, f"{step}: Ardour {how}\n{tail(output)}"
            return True, lines, output
        raise AssertionError("unreachable")

    def folder(self, name):
        """Path of a folder that a step creates inside the run's root."""
        return self.root / name


def unused_x_display():
    """':N' for an X display number that no server listens on (socket file or abstract)."""
    try:
        listening = Path("/proc/net/unix").read_text()
    except OSError:
        listening = ""
    for number in range(4000, 5000):
        socket = f"/tmp/.X11-unix/X{number}"
        if not os.path.exists(socket) and f"@{socket}" not in listening:
            return f":{number}"
    return ":4999"


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def tail(text, lines=25):
    return "\n".join("        " + line for line in text.splitlines()[-lines:])


def values_of(lines):
    """{(tag, subject): {label: value}} from the VALUES lines of a step."""
    table = {}
    for fields in lines:
        if fields[0] == "VALUES":
            tag, subject, pairs = fields[1], fields[2], fields[3]
            table[(tag, subject)] = {label: float(value) for label, value in
                                     (pair.split("=", 1) for pair in pairs.split(";"))}
    return table


# --- The checks, one Ardour step each ------------------------------------------------------------

def check_scan(installed, checks):
    result, caches, output = installed
    if not checks.check("Ardour's VST3 scanner loads the bundle", result.returncode == 0 and caches,
                        f"exit {result.returncode}\n{tail(output)}"):
        return
    info = ElementTree.parse(caches[0]).getroot().find("VST3Info")
    seen = {key: info.get(key) for key in IDENTITY} if info is not None else {}
    checks.check("the scanner sees tondo with its identity (name, vendor, Fx|Reverb, stereo in/out)",
                 seen == IDENTITY, f"scanner reports {seen}")


def check_programs(ardour, programs, checks):
    session = ardour.folder("programs")
    ok, lines, output = ardour.run_lua("programs", "programs.lua", session, creates=[session])
    if not checks.check("Ardour session with tondo on a bus", ok, output if not ok else ""):
        return

    listed = [fields[1:] for fields in lines if fields[0] == "PLUGIN"]
    want = [IDENTITY["name"], IDENTITY["vendor"], IDENTITY["category"], TONDO_UID]
    checks.check("Ardour's plug-in manager lists tondo with its identity", listed == [want],
                 f"listed {listed}")

    presets = [(int(fields[1]), fields[2]) for fields in lines if fields[0] == "PRESET"]
    checks.check("Ardour's preset list holds the 8 factory programs, in order",
                 presets == [(n, program.name) for n, program in enumerate(programs)], f"listed {presets}")

    values = values_of(lines)
    # The programs of each phase, in the order programs.lua chooses them.
    phases = [
        ("active-at-once", range(8), "at once"),
        ("active-after-blocks", range(8), "after blocks ran"),
        ("rechosen-at-once", [7], "chosen again after an edit, at once"),
        ("rechosen-after-blocks", [7], "chosen again after an edit, after blocks ran"),
        ("inactive-at-once", [5, 1, 6, 0, 4, 2, 3], "plug-in deactivated, at once"),
    ]
    for tag, numbers, how in phases:
        for n in numbers:
            name, expected = programs[n].name, programs[n].shown
            actual = values.get((tag, str(n)))
            checks.values(f"program {n} {name} from Ardour's preset list: Ardour shows its values, {how}",
                          actual, expected)

    name, expected = programs[2].name, dict(programs[2].shown, Mix=0.66)
    actual = values.get(("edited-after-choice", "2"))
    checks.values(f"program 2 {name}, then Mix 0.66 set in Ardour before the plug-in ran again: "
                  "Ardour keeps 0.66 after blocks ran", actual, expected)


def check_saved_edits(ardour, programs, checks):
    session = ardour.folder("edits")
    bus_args = [item for bus, program in EDITED_SESSION_BUSES for item in (bus, program)]
    ok, lines, output = ardour.run_lua("save session", "session_save.lua", session, *bus_args,
                                       creates=[session])
    if not checks.check("session with programs chosen in Ardour, then edited, is saved", ok,
                        output if not ok else ""):
        return

    saved = values_of(lines)
    state = ElementTree.parse(session / "edits.ardour").getroot()
    remembered = {}
    for route in state.iter("Route"):
        node = route.find(".//Processor[@type='vst3']/vst3")
        if node is not None:
            remembered[route.get("name")] = node.get("last-preset-uri")

    for bus, program in EDITED_SESSION_BUSES:
        name, expected = programs[program].name, dict(programs[program].shown, **EDITS_SHOWN)
        before = saved.get(("before-save", bus))
        checks.values(f"{bus} bus: program {program} {name}, then Mix 0.66, Freeze on, Sync Decay on: "
                      "Ardour shows the edits before saving", before, expected)
        uri = f"VST3-P:{TONDO_UID}:{program:04d}"
        checks.check(f"{bus} bus: the saved session remembers Ardour's preset {uri}",
                     remembered.get(bus) == uri, f"last-preset-uri is {remembered.get(bus)}")

    ok, lines, output = ardour.run_lua("reload session", "session_reload.lua", session,
                                       *[bus for bus, _ in EDITED_SESSION_BUSES])
    if not checks.check("the saved session opens in a new Ardour process", ok, output if not ok else ""):
        return
    reloaded = values_of(lines)
    held = plugin_states(session / "reloaded.ardour")
    for bus, program in EDITED_SESSION_BUSES:
        name, expected = programs[program].name, dict(programs[program].shown, **EDITS_SHOWN)
        actual = reloaded.get(("reloaded", bus))
        checks.values(f"{bus} bus: after reopening, Ardour shows the edits, not program {name}'s values",
                      actual, expected)
        expected = dict(programs[program].stored, **EDITS_STORED)
        actual = held.get(bus)
        checks.values(f"{bus} bus: after reopening, the plug-in itself holds the edits (its state as "
                      "Ardour saves it again)", actual, expected, missing="no state saved")


def check_user_preset(ardour, checks):
    session = ardour.folder("presets")
    edits = [str(item) for label, value in USER_PRESET_VALUES for item in (label, value)]
    ok, lines, output = ardour.run_lua("user preset", "user_preset.lua", session, USER_PRESET, *edits,
                                       creates=[session], timeout=USER_PRESET_TIMEOUT_SECONDS)
    if not checks.check(f"user preset \"{USER_PRESET}\" saved in Ardour after edits, then loaded from "
                        "Ardour's preset list over other values: the load returns", ok,
                        output if not ok else ""):
        return

    saved_as = [fields[1:] for fields in lines if fields[0] == "SAVED"]
    uri = f"VST3-S:{TONDO_UID}:{USER_PRESET}"
    checks.check(f"Ardour saves it as its user preset {uri}", saved_as == [[uri, "true"]],
                 f"saved as {saved_as}")

    values = values_of(lines)
    saved = values.get(("saved", USER_PRESET))
    checks.values("Ardour shows the edits before saving the preset", saved, dict(USER_PRESET_VALUES))
    if saved is None:
        return
    for tag, how in (("loaded-at-once", "at once"), ("loaded-after-blocks", "after blocks ran")):
        checks.values(f"the loaded user preset: Ardour shows every value it was saved with, {how}",
                      values.get((tag, USER_PRESET)), saved)

    held = plugin_states(session / "presets.ardour").get("Verb")
    held_shown = None if held is None else {
        label: normalise(held[ident], start, end, skew)
        for ident, (label, start, end, skew) in read_parameter_ranges().items() if ident in held}
    checks.values("the loaded user preset: the plug-in itself holds its values (its state as Ardour "
                  "saves it)", held_shown, dict(USER_PRESET_VALUES), missing="no state saved")


def plugin_states(session_file):
    """{bus name: {parameter id: plain value}} from the plug-in states in a saved session.

    Ardour keeps a VST3 plug-in's state as a base64 "chunk" in its own preset-file layout; the
    component's part holds our state as JUCE writes it: "VC2!", a 32-bit length, then XML."""
    states = {}
    if not session_file.exists():
        return states
    for route in ElementTree.parse(session_file).getroot().iter("Route"):
        chunk = route.find(".//Processor[@type='vst3']/vst3/chunk")
        if chunk is None or not chunk.text:
            continue
        data = base64.b64decode(chunk.text)
        start = data.find(b"VC2!")
        if start < 0:
            continue
        length = int.from_bytes(data[start + 4:start + 8], "little")
        tree = ElementTree.fromstring(data[start + 8:start + 8 + length].rstrip(b"\0"))
        states[route.get("name")] = {param.get("id"): float(param.get("value"))
                                     for param in tree.iter("PARAM")}
    return states


def read_wav(path):
    """(sample rate, first channel as floats) of a 16-, 24- or 32-bit integer PCM file."""
    with wave.open(str(path)) as file:
        rate, channels, width = file.getframerate(), file.getnchannels(), file.getsampwidth()
        data = file.readframes(file.getnframes())
    frame = channels * width
    scale = float(1 << (8 * width - 1))
    samples = []
    for offset in range(0, len(data) - frame + 1, frame):
        raw = data[offset:offset + width]
        if width == 3:
            raw = raw + (b"\xff" if raw[2] & 0x80 else b"\x00")
        value = struct.unpack("<h" if width == 2 else "<i", raw)[0]
        samples.append(value / scale)
    return rate, samples


def check_render(ardour, checks):
    session, exports = ardour.folder("render"), ardour.folder("export")
    ok, lines, output = ardour.run_lua("render", "render.lua", session, exports, RENDER_SECONDS,
                                       creates=[session, exports])
    exported = ok and ["EXPORTED", "true"] in lines
    files = sorted(exports.glob("*.wav")) if exported else []
    if not checks.check("Ardour exports the session with tondo to a WAV file", bool(files),
                        output if not ok else f"export reported {lines}"):
        return

    rate, samples = read_wav(files[0])

    def rms(start, end):
        window = samples[int(start * rate):int(end * rate)]
        return math.sqrt(sum(x * x for x in window) / len(window)) if window else 0.0

    def db(level):
        return 20 * math.log10(level) if level > 0 else float("-inf")

    # The generator plays 50 ms and then exact silence: everything after that is the reverb.
    burst, early, late = rms(0.0, 0.05), rms(0.15, 0.65), rms(1.0, 1.5)
    checks.check("the render holds the 50 ms burst", burst > 0.05, f"burst RMS {db(burst):.1f} dBFS")
    checks.check("the render shows a tail after the burst ends (within 50 dB of the burst)",
                 early > burst * 10 ** (-50 / 20),
                 f"burst {db(burst):.1f} dBFS, 0.15-0.65 s {db(early):.1f} dBFS")
    checks.check("the tail is still there a second later and has decayed",
                 1e-4 < late < early / 2,
                 f"0.15-0.65 s {db(early):.1f} dBFS, 1.0-1.5 s {db(late):.1f} dBFS")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bundle", type=Path, help="the built tondo.vst3 bundle")
    parser.add_argument("--keep", action="store_true", help="keep the private HOME and sessions")
    options = parser.parse_args()

    started = time.monotonic()
    checks = Checks()
    missing = [tool for tool in (ARDOUR_LUA, str(VST3_SCANNER)) if shutil.which(tool) is None]
    if missing or not (options.bundle / "Contents").is_dir():
        print(f"ardour test: FAIL (missing: {', '.join(missing) or options.bundle})")
        return 1

    programs = read_factory_programs()
    root = Path(tempfile.mkdtemp(prefix="tondo-ardour-"))
    ardour = Ardour(root)
    try:
        print(f"Ardour test of {options.bundle} (private HOME {ardour.home})")
        check_scan(ardour.install(options.bundle.resolve()), checks)
        check_programs(ardour, programs, checks)
        check_saved_edits(ardour, programs, checks)
        check_user_preset(ardour, checks)
        check_render(ardour, checks)
    except Exception as error:  # a broken run still ends with the summary line
        checks.check("the test ran to the end", False, f"{type(error).__name__}: {error}")
    finally:
        keep = options.keep or checks.failed
        if keep:
            print(f"  kept  {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)

    seconds = time.monotonic() - started
    retries = f"{ardour.retries} retr{'y' if ardour.retries == 1 else 'ies'} after a signal"
    if checks.failed:
        print(f"ardour test: FAIL ({len(checks.failed)} of {checks.count} checks failed, "
              f"{seconds:.0f} s, {retries})")
        return 1
    print(f"ardour test: PASS ({checks.count} checks, {seconds:.0f} s, {retries})")
    return 0


if __name__ == "__main__":
    sys.exit(main())

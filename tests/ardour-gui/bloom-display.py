#!/usr/bin/env python3
"""What the GUI test knows of tondo's bloom profile from outside: the processor's profile as
Ardour saved it, and the profile the page draws, read off a screenshot of the editor.

  bloom-display.py saved <session file>
      prints the 16 gains of the plug-in's saved "bloom" attribute, comma-separated
  bloom-display.py shown <screenshot> <scene box "x y w h"> <reference screenshot> <reference gains>
      prints the 16 gains the page draws in the screenshot, comma-separated; exits 1 when the
      reference (a screenshot of the page drawing the given gains) cannot be read within 0.04

The page draws band i as a bar whose top moves in a straight line with its gain; where that line
sits in the screenshot (the bar's cap, its glow, the scale of the scene) is taken from the
reference rather than from the page's layout rules, so only the bars' positions across the scene
come from there: the scene is 860 units wide, the bars stand between 26 and 834, 16 of them.
"""
import base64
import subprocess
import sys
from xml.etree import ElementTree

BANDS = 16
SCENE_UNITS_W, SCENE_UNITS_H = 860.0, 270.0
BARS_LEFT, BARS_RIGHT, BASELINE = 26.0, 834.0, 256.0
# A bar's pixels are vivid pink to violet; the scene behind them is pale (its clouds included).
VIVID_SPREAD = 80
REFERENCE_TOLERANCE = 0.04


def saved_bloom(session_file):
    """The bloom gains in tondo's state as Ardour saved it: a base64 chunk whose component part
    is JUCE's "VC2!", a 32-bit length, then the XML that the plug-in wrote."""
    root = ElementTree.parse(session_file).getroot()
    for chunk in root.iter("chunk"):
        data = base64.b64decode(chunk.text or "")
        start = data.find(b"VC2!")
        if start < 0:
            continue
        length = int.from_bytes(data[start + 4:start + 8], "little")
        state = ElementTree.fromstring(data[start + 8:start + 8 + length].rstrip(b"\0"))
        if state.get("bloom"):
            return [float(token) for token in state.get("bloom").split(",")]
    raise SystemExit(f"no tondo state with a bloom profile in {session_file}")


def bar_tops(screenshot, box):
    """The height in the screenshot (pixel rows from the scene's top) of each bar's first vivid
    pixel, scanning down the bar's middle column from the scene's top to its baseline."""
    x, y, w, h = box
    rows = int(h * BASELINE / SCENE_UNITS_H)
    raw = subprocess.run(["convert", screenshot, "-crop", f"{w}x{rows}+{x}+{y}", "+repage", "-depth", "8",
                          "rgb:-"], check=True, capture_output=True).stdout
    if len(raw) < w * rows * 3:
        raise SystemExit(f"{screenshot} does not cover the scene at {box}")
    tops = []
    step = (BARS_RIGHT - BARS_LEFT) / BANDS
    for band in range(BANDS):
        column = int(round(w * (BARS_LEFT + step * (band + 0.5)) / SCENE_UNITS_W))
        top = rows
        for row in range(rows):
            r, g, b = raw[3 * (row * w + column):3 * (row * w + column) + 3]
            if max(r, g, b) - min(r, g, b) > VIVID_SPREAD:
                top = row
                break
        tops.append(top)
    return tops


def fit(tops, gains):
    """Least squares: top = offset + slope * gain."""
    n = len(tops)
    mean_g, mean_t = sum(gains) / n, sum(tops) / n
    spread = sum((g - mean_g) ** 2 for g in gains)
    slope = sum((g - mean_g) * (t - mean_t) for g, t in zip(gains, tops)) / spread
    return mean_t - slope * mean_g, slope


def gains_of(text):
    values = [float(v) for v in text.split(",")]
    if len(values) != BANDS:
        raise SystemExit(f"expected {BANDS} gains, got {text}")
    return values


def main(argv):
    if len(argv) == 3 and argv[1] == "saved":
        print(",".join(f"{g:.4f}" for g in saved_bloom(argv[2])))
        return 0
    if len(argv) == 6 and argv[1] == "shown":
        box = [int(v) for v in argv[3].split()]
        reference_gains = gains_of(argv[5])
        offset, slope = fit(bar_tops(argv[4], box), reference_gains)
        if abs(slope) < 1e-6:
            print(f"the reference's bars do not rise with their gains ({argv[4]})")
            return 1
        read_back = [(t - offset) / slope for t in bar_tops(argv[4], box)]
        worst = max(abs(a - b) for a, b in zip(read_back, reference_gains))
        if worst > REFERENCE_TOLERANCE:
            print(f"the reference screenshot reads back within {worst:.3f} only ({argv[4]})")
            return 1
        print(",".join(f"{(t - offset) / slope:.3f}" for t in bar_tops(argv[2], box)))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

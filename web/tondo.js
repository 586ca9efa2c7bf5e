// tondo's page script: draws the controls, binds them to the plug-in's parameters, and runs the
// bloom display and the preset tiles. Without a native side it runs on local mocks, so the page
// can be opened and styled on its own.
import { getSliderState, getToggleState, getComboBoxState, getNativeFunction } from "./js/juce/index.js";

const SVG_NS = "http://www.w3.org/2000/svg";

// Knob geometry, in the knob's 88-unit view box. The ring is a 270-degree arc that starts at
// the lower left (135 degrees, clockwise from the x axis with y pointing down).
const KNOB_CENTRE = 44;
const KNOB_RADIUS = 36;
const KNOB_START_DEG = 135;
const KNOB_SWEEP_DEG = 270;
const KNOB_CIRCUMFERENCE = 2 * Math.PI * KNOB_RADIUS;
const DETENT_INNER = 41;
const DETENT_OUTER = 46;

// Pointer travel, in window pixels, that takes a knob across its whole range.
const DRAG_RANGE_PX = 200;

const DIVS = ["1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"];
const RATE_CHOICES = ["Off", "1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"];
const RATE_LABELS = ["Off", "1/4", "1/2", "1", "2", "4", "8"];

// Bloom scene, in the units of its 860 x 270 view box.
const X0 = 26;
const X1 = 834;
const BASE = 256;
const TOP = 68;
const NB = 16;
const BAND_STEP = (X1 - X0) / NB;
// A bar never drops below this share of its height, so a muted band stays visible.
const LOWEST_BAR = 0.04;
// Painting: the top 6 % of the scene paints full gain, the bottom 12 % paints silence.
const PAINT_TOP = 0.06;
const PAINT_SPAN = 0.82;
// The processor has replaced the profile well before this; the reload reads it back.
const RELOAD_AFTER_PRESET_MS = 60;
// The editor answers a read at once; a finished stroke waits this long for one at most, so a read
// that is never answered cannot hold a stroke back.
const STROKE_WAITS_FOR_READS_MS = 250;

const STARDUST = [
    [120, 108, 3],
    [200, 80, 2],
    [300, 124, 2.5],
    [380, 70, 2],
    [470, 108, 3],
    [560, 64, 2],
    [640, 98, 3.5],
    [720, 54, 2.5],
    [770, 90, 3],
    [540, 150, 2],
    [660, 152, 2.5],
];

const PRESETS = [
    { name: "Vocal", kind: 0 },
    { name: "Voices", kind: 1 },
    { name: "Drums", kind: 2 },
    { name: "Synth", kind: 3 },
    { name: "Ambient", kind: 4 },
    { name: "Piano", kind: 5 },
    { name: "Plate", kind: 6 },
    { name: "Glue", kind: 7 },
];

// Panel size and the margin that keeps its rounded corners clear of the window's edges.
const PANEL_W = 1200;
const PANEL_H = 580;
const FIT_MARGIN = 40;

// The placeholder that JUCE's interop script defines without a native side has empty lists,
// so only a listed slider proves that an editor is on the other end.
const JUCE = (() => {
    const sliders = window.__JUCE__?.initialisationData?.__juce__sliders;
    return Array.isArray(sliders) && sliders.length > 0;
})();

const byId = (id) => document.getElementById(id);
// Only the primary button (a mouse's left button, a touch, a pen's tip) edits: a right or middle
// press is a user looking for a menu, not a change of sound.
const isPrimaryPress = (e) => e.button === 0;
const clamp = (x, lo, hi) => (x < lo ? lo : x > hi ? hi : x);
const clamp01 = (x) => clamp(x, 0, 1);
// A state's position on its control's travel: JUCE's index.js gives NaN for a value below the
// range's start (as it holds 0 until the first value arrives after the properties), and nothing
// may draw that. Every read of a slider state's value goes through here.
const normalisedOf = (state) => {
    const x = state.getNormalisedValue();
    return Number.isFinite(x) ? clamp01(x) : 0;
};
const fmt1 = (x) => x.toFixed(1);

// ---------------------------------------------------------------------------------------------
// Mock states for stand-alone mode: each holds one value and never reports.

function mockEvent() {
    return { addListener: () => 0, removeListener: () => {} };
}

function mockSlider(start) {
    let value = start;
    return {
        getNormalisedValue: () => value,
        getScaledValue: () => value,
        setNormalisedValue: (v) => {
            value = v;
        },
        sliderDragStarted: () => {},
        sliderDragEnded: () => {},
        valueChangedEvent: mockEvent(),
        propertiesChangedEvent: mockEvent(),
    };
}

function mockToggle(start) {
    let value = start;
    return {
        getValue: () => value,
        setValue: (v) => {
            value = v;
        },
        valueChangedEvent: mockEvent(),
        propertiesChangedEvent: mockEvent(),
    };
}

function mockCombo(start, choices) {
    let index = start;
    return {
        getChoiceIndex: () => index,
        setChoiceIndex: (i) => {
            index = i;
        },
        properties: { choices },
        valueChangedEvent: mockEvent(),
        propertiesChangedEvent: mockEvent(),
    };
}

const sliderState = (id, start) => (JUCE ? getSliderState(id) : mockSlider(start));
const toggleState = (id, start) => (JUCE ? getToggleState(id) : mockToggle(start));
const comboState = (id, start, choices) => (JUCE ? getComboBoxState(id) : mockCombo(start, choices));

function onStateChange(state, redraw) {
    state.valueChangedEvent.addListener(() => redraw());
    state.propertiesChangedEvent.addListener(() => redraw());
}

// ---------------------------------------------------------------------------------------------
// Knobs

const knobSVG =
    `<svg viewBox="0 0 88 88">` +
    `<g class="detents"></g>` +
    `<circle cx="44" cy="44" r="36" transform="rotate(135 44 44)" fill="none" ` +
    `stroke="rgba(160,120,150,0.16)" stroke-width="7" stroke-linecap="butt" stroke-dasharray="169.6 226.2"/>` +
    `<circle class="varc" cx="44" cy="44" r="36" transform="rotate(135 44 44)" fill="none" ` +
    `stroke="url(#kgrad)" stroke-width="7" stroke-linecap="round" filter="url(#kglow)" ` +
    `stroke-dasharray="0 226.2"/>` +
    `<circle class="ind" r="3.4" fill="#fff" filter="url(#kglow)"/>` +
    `</svg>`;

const faceLayer = `<div class="face"></div>`;

function ringPoint(deg, radius) {
    const a = (deg * Math.PI) / 180;
    return [KNOB_CENTRE + radius * Math.cos(a), KNOB_CENTRE + radius * Math.sin(a)];
}

function detentTicks(det) {
    let ticks = "";
    for (let i = 0; i < det; i++) {
        const deg = KNOB_START_DEG + (det > 1 ? (KNOB_SWEEP_DEG * i) / (det - 1) : 0);
        const [xa, ya] = ringPoint(deg, DETENT_INNER);
        const [xb, yb] = ringPoint(deg, DETENT_OUTER);
        ticks +=
            `<line x1="${fmt1(xa)}" y1="${fmt1(ya)}" x2="${fmt1(xb)}" y2="${fmt1(yb)}" ` +
            `stroke="rgba(90,74,85,0.32)" stroke-width="2" stroke-linecap="round"/>`;
    }
    return ticks;
}

function setKnob(dial, v, det) {
    const arc = dial.querySelector(".varc");
    const ind = dial.querySelector(".ind");
    arc.setAttribute("stroke-dasharray", `${fmt1(v * (KNOB_SWEEP_DEG / 360) * KNOB_CIRCUMFERENCE)} 226.2`);
    const [cx, cy] = ringPoint(KNOB_START_DEG + KNOB_SWEEP_DEG * v, KNOB_RADIUS);
    ind.setAttribute("cx", fmt1(cx));
    ind.setAttribute("cy", fmt1(cy));
    dial.querySelector(".detents").innerHTML = det ? detentTicks(det) : "";
}

// The value always comes from the drag's start point and the distance travelled, never from
// summed moves, so the knob returns to where it was when the pointer does.
function bindKnob(dial, get, set, render, dragStart, dragEnd) {
    let dragging = false;
    let startY = 0;
    let startN = 0;
    dial.style.cursor = "ns-resize";
    dial.addEventListener("pointerdown", (e) => {
        if (!isPrimaryPress(e)) return;
        dragging = true;
        startY = e.clientY;
        startN = get();
        dial.setPointerCapture(e.pointerId);
        if (dragStart) dragStart();
        e.preventDefault();
    });
    window.addEventListener("pointermove", (e) => {
        if (!dragging) return;
        const n = clamp01(startN + (startY - e.clientY) / DRAG_RANGE_PX);
        set(n);
        if (render) render(n);
    });
    // A cancelled pointer never sends its release, so it ends the drag (and the host gesture) too.
    const end = () => {
        if (!dragging) return;
        dragging = false;
        if (dragEnd) dragEnd();
    };
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
}

function bindSliderKnob(dial, state, render) {
    onStateChange(state, render);
    bindKnob(
        dial,
        () => normalisedOf(state),
        (n) => state.setNormalisedValue(n),
        render,
        () => state.sliderDragStarted(),
        () => state.sliderDragEnded(),
    );
    render();
}

function simpleKnob(dialId, valId, paramId, start) {
    const state = sliderState(paramId, start);
    const dial = byId(dialId);
    const text = byId(valId);
    const render = (v) => {
        const value = v ?? normalisedOf(state);
        setKnob(dial, value);
        text.textContent = `${Math.round(100 * value)}%`;
    };
    bindSliderKnob(dial, state, render);
}

function knobNoVal(dialId, paramId, start) {
    const state = sliderState(paramId, start);
    const dial = byId(dialId);
    dial.innerHTML = knobSVG + faceLayer + faceLayer;
    const render = (v) => setKnob(dial, v ?? normalisedOf(state));
    bindSliderKnob(dial, state, render);
}

function knobControl(id, label, big, extra = "") {
    return (
        `<div class="knobctl${big ? " big" : ""}">` +
        `<div class="dial${big ? " big" : ""}" id="${id}Dial"></div>` +
        `<div class="klabel">${label}</div>` +
        `<div class="kval" id="${id}Val"></div>` +
        extra +
        `</div>`
    );
}

function buildKnobCluster() {
    byId("knobs").innerHTML =
        knobControl("mix", "MIX", true) +
        `<div class="knobrow">` +
        knobControl("decay", "DECAY", false, `<div class="syncchip" id="decaySync">SYNC</div>`) +
        knobControl("lush", "LUSH", false) +
        knobControl("duck", "DUCK", false) +
        `</div>`;
    for (const id of ["mixDial", "decayDial", "lushDial", "duckDial"])
        byId(id).innerHTML = knobSVG + faceLayer;
}

// ---------------------------------------------------------------------------------------------
// DECAY: free in seconds, or tempo-synced in note divisions.

function decayText(seconds) {
    return seconds < 1 ? `${Math.round(1000 * seconds)} ms` : `${fmt1(seconds)} s`;
}

function bindDecay() {
    const decay = sliderState("decay", 0.3);
    const sync = toggleState("syncDecay", false);
    const div = comboState("decayDiv", 2, DIVS);
    const dial = byId("decayDial");
    const text = byId("decayVal");
    const chip = byId("decaySync");

    const choices = () => {
        const list = div.properties?.choices;
        return Array.isArray(list) ? list : DIVS;
    };
    const stepPosition = (idx, n) => (n > 1 ? idx / (n - 1) : 0);

    const render = () => {
        const synced = !!sync.getValue();
        chip.classList.toggle("on", synced);
        if (synced) {
            const list = choices();
            const n = list.length;
            const idx = clamp(div.getChoiceIndex(), 0, n - 1);
            setKnob(dial, stepPosition(idx, n), n);
            text.textContent = list[idx] ?? "";
        } else {
            setKnob(dial, normalisedOf(decay));
            text.textContent = decayText(decay.getScaledValue());
        }
    };

    const flip = () => {
        sync.setValue(!sync.getValue());
        render();
    };

    for (const state of [decay, sync, div]) onStateChange(state, render);
    chip.addEventListener("click", flip);
    text.addEventListener("click", flip);

    // A free drag is one host gesture, like the other knobs' drags: a host in touch automation
    // otherwise keeps playing its lane back over the values. The synced steps need none: each
    // division chosen is a complete gesture of its own on the native side. The mode is read at
    // each step, so a drag that starts synced opens the gesture when it turns free.
    let gestureOpen = false;
    const openGesture = () => {
        if (gestureOpen) return;
        gestureOpen = true;
        decay.sliderDragStarted();
    };
    const closeGesture = () => {
        if (!gestureOpen) return;
        gestureOpen = false;
        decay.sliderDragEnded();
    };

    bindKnob(
        dial,
        () => {
            if (!sync.getValue()) return normalisedOf(decay);
            const n = choices().length;
            return stepPosition(clamp(div.getChoiceIndex(), 0, n - 1), n);
        },
        (v) => {
            if (sync.getValue()) div.setChoiceIndex(Math.round(v * (choices().length - 1)));
            else {
                openGesture();
                decay.setNormalisedValue(v);
            }
        },
        null,
        () => {
            if (!sync.getValue()) openGesture();
        },
        closeGesture,
    );
    render();
}

// ---------------------------------------------------------------------------------------------
// FREEZE, SWEEP and RATE

function bindFreeze() {
    const freeze = toggleState("freeze", false);
    const pill = byId("freezeBtn");
    const label = pill.querySelector(".flabel");
    const render = () => {
        const on = !!freeze.getValue();
        pill.classList.toggle("off", !on);
        label.textContent = on ? "FROZEN" : "FREEZE";
    };
    onStateChange(freeze, render);
    pill.addEventListener("click", () => {
        freeze.setValue(!freeze.getValue());
        render();
    });
    render();
}

function bindSweep() {
    const sweep = sliderState("sweep", 1.0);
    const track = byId("sweepTrack");
    const fill = track.querySelector(".sfill");
    const handle = track.querySelector(".shandle");
    let dragging = false;

    const renderSw = (v) => {
        const value = v ?? normalisedOf(sweep);
        fill.style.width = `${100 * value}%`;
        handle.style.left = `${100 * value}%`;
    };
    const toN = (x) => {
        const r = track.getBoundingClientRect();
        return clamp01((x - r.left) / r.width);
    };
    const moveTo = (x) => {
        const n = toN(x);
        sweep.setNormalisedValue(n);
        renderSw(n);
    };

    track.addEventListener("pointerdown", (e) => {
        if (!isPrimaryPress(e)) return;
        dragging = true;
        track.setPointerCapture(e.pointerId);
        sweep.sliderDragStarted();
        moveTo(e.clientX);
    });
    window.addEventListener("pointermove", (e) => {
        if (dragging) moveTo(e.clientX);
    });
    const end = () => {
        if (!dragging) return;
        dragging = false;
        sweep.sliderDragEnded();
    };
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    onStateChange(sweep, renderSw);
    renderSw();
}

function bindRate() {
    const rate = comboState("sweeprate", 0, RATE_CHOICES);
    const seg = byId("rateSeg");
    const renderRate = () => {
        const idx = rate.getChoiceIndex();
        seg.replaceChildren(
            ...RATE_LABELS.map((label, i) => {
                const opt = document.createElement("div");
                opt.className = i === idx ? "rateopt on" : "rateopt";
                opt.dataset.i = String(i);
                opt.textContent = label;
                opt.addEventListener("click", () => {
                    rate.setChoiceIndex(i);
                    renderRate();
                });
                return opt;
            }),
        );
    };
    onStateChange(rate, renderRate);
    renderRate();
}

// ---------------------------------------------------------------------------------------------
// Bloom shapes: the same formulas as the processor's factory shapes, so a tile shows exactly
// what choosing it applies.

function bloomBand(kind, band) {
    const t = band / 15;
    switch (kind) {
        case 0:
            return 0.55 + 0.4 * t;
        case 1:
            return 0.45 + 0.5 * t;
        case 2: {
            // A Gaussian scoop centred on the low mids clears mud without thinning the lows.
            const x = (t - 0.28) / 0.18;
            return 0.8 - 0.5 * Math.exp(-Math.pow(x, 2));
        }
        case 3:
            return 0.7 + 0.25 * t;
        case 4:
            return 0.9;
        case 5:
            return Math.max(0.4, 0.9 - 0.45 * t);
        case 6:
            return 0.3 + 0.65 * t;
        case 7:
            return 0.8;
        default:
            return 0.85;
    }
}

function presetProfile(kind) {
    return Array.from({ length: NB }, (_, i) => clamp01(bloomBand(kind, i)));
}

// The page's starting profile and the mock editor's answer until a tile is clicked.
const mockBloom = presetProfile(0);

let profile = mockBloom.slice();
let mockProfile = null;
let current = 0;

// ---------------------------------------------------------------------------------------------
// Native functions: JUCE's in connected mode, immediate mock answers otherwise.

function mockReply(name) {
    if (name === "getBloomProfile") return (mockProfile ?? mockBloom).slice();
    if (name === "getPresets") return { names: PRESETS.map((p) => p.name), current: 0 };
    return null;
}

function native(name) {
    if (JUCE) return getNativeFunction(name);
    return () => Promise.resolve(mockReply(name));
}

// ---------------------------------------------------------------------------------------------
// Bloom display

function svgElement(tag, attrs) {
    const el = document.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
    return el;
}

function drawStardust(group) {
    const white = STARDUST.map(([cx, cy, r]) =>
        svgElement("circle", { cx, cy, r, fill: "rgba(255,255,255,0.8)" }),
    );
    const lilac = STARDUST.map(([cx, cy, r]) =>
        svgElement("circle", { cx: cx + 13, cy: cy + 18, r: fmt1(0.7 * r), fill: "rgba(200,170,255,0.5)" }),
    );
    group.append(...white, ...lilac);
}

// The lines are made once and only their tops move afterwards: rebuilding them on every frame
// of a stroke leaves ghost images of the glow filter behind.
function createBars(group) {
    return Array.from({ length: NB }, (_, i) => {
        const x = fmt1(X0 + BAND_STEP * (i + 0.5));
        const line = svgElement("line", {
            x1: x,
            y1: BASE,
            x2: x,
            y2: BASE,
            stroke: "url(#barGrad)",
            "stroke-width": 18,
            "stroke-linecap": "round",
        });
        group.appendChild(line);
        return line;
    });
}

function barTop(gain) {
    return BASE - Math.max(LOWEST_BAR, gain) * (BASE - TOP);
}

// Takes the numbers among the reply's first 16 elements band by band; anything else in the
// reply, and any band in `keep`, leaves that band as it was.
function acceptProfile(reply, keep) {
    if (!Array.isArray(reply) || reply.length === 0) return;
    reply.slice(0, NB).forEach((v, i) => {
        if (keep?.has(i)) return;
        if (typeof v === "number" && Number.isFinite(v)) profile[i] = clamp01(v);
    });
}

function bindBloomDisplay() {
    const svg = byId("bloomSvg");
    const getBloomProfile = native("getBloomProfile");
    const setBloomProfile = native("setBloomProfile");
    let painting = false;
    // The bands painted since the profile was last sent. A profile read from the processor
    // meanwhile replaces every other band, so the display never jumps under the pointer, even
    // when the read brings back the page's own previous stroke.
    let painted = null;
    // Reads not answered yet. A stroke is sent only once they are in: a profile that the
    // processor took from elsewhere (a preset applied again, a restored state) must reach the
    // bands this stroke did not touch before the stroke's whole profile goes back.
    let pendingReads = 0;
    let sendAfterReads = false;
    // The processor's bloom revision that the display last read for (from "liveState").
    let knownRevision = null;

    drawStardust(byId("stardust"));
    const lines = createBars(byId("bars"));

    // WebKit repaints only a moved bar's own outline, not the glow its filter draws around it, so
    // a bar painted lower would leave its old glow on screen. Touching the filter region (by an
    // invisible hundredth of a unit) makes WebKit draw the whole glow anew.
    const glow = byId("bglow");
    let glowNudged = false;
    const draw = () => {
        lines.forEach((line, i) => line.setAttribute("y2", fmt1(barTop(profile[i]))));
        glowNudged = !glowNudged;
        glow.setAttribute("height", glowNudged ? "310.01" : "310");
    };

    const sendStroke = () => {
        sendAfterReads = false;
        painted = null;
        setBloomProfile(profile.slice());
    };

    const reload = () => {
        pendingReads += 1;
        return getBloomProfile().then((reply) => {
            pendingReads -= 1;
            acceptProfile(reply, painted);
            draw();
            if (sendAfterReads && pendingReads === 0) sendStroke();
        });
    };

    const paintAt = (x, y) => {
        const r = svg.getBoundingClientRect();
        const fx = (x - r.left) / r.width;
        const fy = (y - r.top) / r.height;
        const band = clamp(Math.floor(NB * fx), 0, NB - 1);
        profile[band] = clamp01(1 - (fy - PAINT_TOP) / PAINT_SPAN);
        painted.add(band);
        draw();
    };

    svg.addEventListener("pointerdown", (e) => {
        if (!isPrimaryPress(e)) return;
        painting = true;
        painted ??= new Set();
        sendAfterReads = false;
        svg.setPointerCapture(e.pointerId);
        // A stroke starts from what the processor has now, not from the last tick's news.
        if (JUCE) reload();
        paintAt(e.clientX, e.clientY);
    });
    svg.addEventListener("pointermove", (e) => {
        if (painting) paintAt(e.clientX, e.clientY);
    });
    // The processor hears about a stroke once, when it is finished; a cancelled pointer finishes
    // it as well, so the page never keeps painting on a hover or holds a profile back.
    const finishStroke = () => {
        if (!painting) return;
        painting = false;
        if (pendingReads === 0) {
            sendStroke();
            return;
        }
        sendAfterReads = true;
        setTimeout(() => {
            if (sendAfterReads && !painting) sendStroke();
        }, STROKE_WAITS_FOR_READS_MS);
    };
    svg.addEventListener("pointerup", finishStroke);
    svg.addEventListener("pointercancel", finishStroke);

    reload();
    window.__reloadBloom = reload;

    // The processor's profile changes without the program changing (the host chooses the current
    // program again, restores a state, or something else sets it): its revision tells.
    if (JUCE) {
        window.__JUCE__.backend.addEventListener("liveState", (state) => {
            const revision = state?.bloomRevision;
            if (!Number.isInteger(revision) || revision === knownRevision) return;
            knownRevision = revision;
            reload();
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Preset strip

function bars(values, x0, x1, baseY, topY, options) {
    const step = (x1 - x0) / values.length;
    return values
        .map((v, i) => {
            const x = fmt1(x0 + step * (i + 0.5));
            const y = fmt1(baseY - Math.max(options.lowest, v) * (baseY - topY));
            return (
                `<line x1="${x}" y1="${fmt1(baseY)}" x2="${x}" y2="${y}" stroke="${options.color}" ` +
                `stroke-width="${options.width}" stroke-linecap="round"/>`
            );
        })
        .join("");
}

function bindPresetStrip() {
    const tiles = byId("tiles");
    const nowPlaying = byId("npName");
    const setPreset = native("setPreset");
    const getPresets = native("getPresets");
    const isProgram = (p) => Number.isInteger(p) && p >= 0 && p < PRESETS.length;

    const render = () => {
        tiles.replaceChildren(
            ...PRESETS.map((preset, i) => {
                const lit = i === current;
                const tile = document.createElement("div");
                tile.className = lit ? "tile on" : "tile";
                tile.dataset.i = String(i);
                const chart = bars(presetProfile(preset.kind), 2, 50, 18, 2, {
                    lowest: LOWEST_BAR,
                    width: 2.6,
                    color: lit ? "#fff" : "rgba(120,90,110,0.5)",
                });
                tile.innerHTML = `<svg viewBox="0 0 52 20">${chart}</svg><span>${preset.name}</span>`;
                tile.addEventListener("click", () => choose(i));
                return tile;
            }),
        );
    };

    const showProgram = (p) => {
        current = p;
        if (isProgram(p)) nowPlaying.textContent = PRESETS[p].name;
    };

    // The program of a tile click until the editor has answered it: ticks sent before the
    // editor handled the click still carry the previous program and must not light it again.
    let clicked = null;

    const choose = (i) => {
        current = i;
        clicked = i;
        setPreset(i).then(() => {
            if (clicked === i) clicked = null;
        });
        nowPlaying.textContent = PRESETS[i].name;
        if (!JUCE) mockProfile = presetProfile(PRESETS[i].kind);
        render();
        setTimeout(() => {
            if (window.__reloadBloom) window.__reloadBloom();
        }, RELOAD_AFTER_PRESET_MS);
    };

    getPresets().then((reply) => {
        if (reply && typeof reply === "object" && typeof reply.current === "number")
            showProgram(reply.current);
        render();
    });

    // The host can switch programs on its own; the strip and the header follow its report. The
    // bloom display follows the profile's own revision in the same report.
    if (JUCE) {
        window.__JUCE__.backend.addEventListener("liveState", (state) => {
            const p = state?.program;
            if (!isProgram(p) || clicked !== null || p === current) return;
            showProgram(p);
            render();
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Page frame: the panel keeps its fixed layout and is scaled as a whole to the window.

function fit() {
    const panel = document.querySelector(".plugin");
    const s = Math.min(
        1,
        (window.innerWidth - FIT_MARGIN) / PANEL_W,
        (window.innerHeight - FIT_MARGIN) / PANEL_H,
    );
    panel.style.transform = `scale(${s})`;
}

// ---------------------------------------------------------------------------------------------

// A plug-in window has no browser menu.
document.addEventListener("contextmenu", (e) => e.preventDefault());

buildKnobCluster();
simpleKnob("mixDial", "mixVal", "mix", 0.3);
simpleKnob("lushDial", "lushVal", "lush", 0.5);
simpleKnob("duckDial", "duckVal", "duck", 0.0);
bindDecay();
bindFreeze();
knobNoVal("airDial", "air", 0.4);
knobNoVal("sweepResDial", "sweepres", 0.35);
bindSweep();
bindRate();

bindBloomDisplay();
bindPresetStrip();
fit();
window.addEventListener("resize", fit);

// Shared fixture for the page's browser tests: a static server for web/ and JUCE's front-end
// scripts, one headless Chromium per test file, and a fake native side that speaks JUCE's
// message protocol from inside the page.
import fsp from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

import { startServer } from "./pageServer.mjs";

export { startServer };

export const INITIAL_VIEWPORT = { width: 1080, height: 522 };

export async function launchBrowser() {
    const userDataDir = await fsp.mkdtemp(path.join(os.tmpdir(), "tondo-chromium-"));
    const context = await chromium.launchPersistentContext(userDataDir, {
        executablePath: "/usr/bin/chromium",
        headless: true,
        viewport: INITIAL_VIEWPORT,
        args: [
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--no-first-run",
            "--disable-sync",
            "--disable-quic",
        ],
    });
    return {
        context,
        close: async () => {
            await context.close();
            await fsp.rm(userDataDir, { recursive: true, force: true });
        },
    };
}

// One server and one browser for a whole test file; `open` gives each test its own page.
export function pageFixture() {
    const fixture = { server: null, browser: null, pages: [] };
    fixture.setUp = async () => {
        fixture.server = await startServer();
        fixture.browser = await launchBrowser();
    };
    fixture.tearDown = async () => {
        if (fixture.browser) await fixture.browser.close();
        if (fixture.server) await fixture.server.close();
    };
    // mode "connected" installs the fake native side (with `native` as its configuration)
    // before any page script runs; "standalone" leaves the page on its own.
    fixture.open = async ({ mode = "connected", native = {}, viewport = INITIAL_VIEWPORT } = {}) => {
        const page = await fixture.browser.context.newPage();
        const errors = [];
        page.on("pageerror", (e) => errors.push(String(e)));
        await page.setViewportSize(viewport);
        if (mode === "connected") await page.addInitScript(installFakeNative, native);
        await page.goto(fixture.server.url);
        await page.waitForFunction(() => document.querySelectorAll("#tiles .tile").length === 8);
        return { page, errors, close: () => page.close() };
    };
    return fixture;
}

// ------------------------------------------------------------------------------------------------
// The fake native side. Runs inside the page (serialised by addInitScript), so it may only use
// its argument. It answers the way the plug-in's editor does: relays answer an initial-update
// request with the parameter's properties and then its value, echo values the page sets (as the
// parameter attachments do), and native functions complete with their result.

export function installFakeNative(config) {
    const SLIDERS = {
        mix: [0, 1, 1, 0.3],
        decay: [0.1, 20, 0.3, 3.0],
        lush: [0, 1, 1, 0.5],
        size: [0.3, 2.0, 1, 1.0],
        predelay: [0, 250, 0.6, 18.0],
        width: [0, 1, 1, 1.0],
        damp: [1000, 16000, 0.4, 9000],
        duck: [0, 1, 1, 0.0],
        air: [0, 1, 1, 0.4],
        sweep: [0, 1, 1, 1.0],
        sweepres: [0, 1, 1, 0.35],
    };
    const TOGGLES = { freeze: false, syncDecay: false };
    const DIV_CHOICES = ["1/4", "1/2", "1 bar", "2 bar", "4 bar", "8 bar"];
    const COMBOS = {
        decayDiv: [DIV_CHOICES, 2],
        sweeprate: [["Off", ...DIV_CHOICES], 0],
    };
    const NAMES = ["Vocal", "Voices", "Drums", "Synth", "Ambient", "Piano", "Plate", "Glue"];
    const PRESET_VALUES = [
        { mix: 0.25, decay: 1.8, lush: 0.35, size: 0.9, predelay: 30, width: 0.9, damp: 10000, air: 0.55 },
        { mix: 0.3, decay: 2.6, lush: 0.6, size: 1.2, predelay: 22, width: 1, damp: 11000, air: 0.65 },
        { mix: 0.22, decay: 1.1, lush: 0.25, size: 0.8, predelay: 8, width: 0.85, damp: 9000, air: 0.45 },
        { mix: 0.42, decay: 3.5, lush: 0.7, size: 1.4, predelay: 18, width: 1, damp: 11000, air: 0.7 },
        { mix: 0.55, decay: 8, lush: 0.85, size: 1.7, predelay: 26, width: 1, damp: 9000, air: 0.6 },
        { mix: 0.28, decay: 2.4, lush: 0.4, size: 1.1, predelay: 18, width: 0.9, damp: 7500, air: 0.35 },
        { mix: 0.35, decay: 2, lush: 0.45, size: 1, predelay: 6, width: 1, damp: 13000, air: 0.85 },
        { mix: 0.18, decay: 1.3, lush: 0.3, size: 1, predelay: 12, width: 0.8, damp: 9000, air: 0.4 },
    ];
    const shape = (kind) =>
        Array.from({ length: 16 }, (_, i) => {
            const t = i / 15;
            const x = (t - 0.28) / 0.18;
            return [
                0.55 + 0.4 * t,
                0.45 + 0.5 * t,
                0.8 - 0.5 * Math.exp(-x * x),
                0.7 + 0.25 * t,
                0.9,
                Math.max(0.4, 0.9 - 0.45 * t),
                0.3 + 0.65 * t,
                0.8,
            ][kind];
        });

    const clamp01 = (v) => Math.min(1, Math.max(0, v));
    const later = (fn) => setTimeout(fn, 0);
    const fake = {
        sent: [],
        values: {},
        program: config.program ?? 0,
        bloom: (config.bloom ?? new Array(16).fill(1)).slice(),
        // Moves with every replacement of the profile, as the processor's revision does.
        bloomRevision: 100,
        bloomReplies: (config.bloomReplies ?? []).slice(),
        echo: config.echo ?? true,
    };
    for (const [id, [, , , def]] of Object.entries(SLIDERS)) fake.values[id] = def;
    for (const [id, def] of Object.entries(TOGGLES)) fake.values[id] = def;
    for (const [id, [, def]] of Object.entries(COMBOS)) fake.values[id] = def;
    Object.assign(fake.values, config.values ?? {});

    const emit = (eventId, payload) =>
        window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload));

    const relayId = (id) =>
        id in SLIDERS
            ? `__juce__slider${id}`
            : id in TOGGLES
              ? `__juce__toggle${id}`
              : `__juce__comboBox${id}`;

    // What the relay sends for a parameter's current value: sliders their plain value, toggles a
    // boolean, combo boxes the index normalised over the choices.
    const wireValue = (id) => {
        if (id in COMBOS) return fake.values[id] / (COMBOS[id][0].length - 1);
        return fake.values[id];
    };
    const sendValue = (id) => emit(relayId(id), { eventType: "valueChanged", value: wireValue(id) });
    const sendProperties = (id) => {
        if (id in SLIDERS) {
            const [start, end, skew] = SLIDERS[id];
            emit(relayId(id), {
                eventType: "propertiesChanged",
                start,
                end,
                skew,
                name: id,
                label: "",
                numSteps: 2147483647,
                interval: 0,
                parameterIndex: -1,
            });
        } else if (id in TOGGLES) {
            emit(relayId(id), { eventType: "propertiesChanged", name: id, parameterIndex: -1 });
        } else {
            emit(relayId(id), {
                eventType: "propertiesChanged",
                name: id,
                parameterIndex: -1,
                choices: COMBOS[id][0],
            });
        }
    };

    fake.hostSet = (id, value) => {
        fake.values[id] = value;
        sendValue(id);
    };
    fake.emitLiveState = (program, bloomRevision = fake.bloomRevision) =>
        emit("liveState", { program, bloomRevision });
    // The processor's profile replaced from anywhere but the page (a restored state, another
    // path); the page hears of it only through the next tick's revision.
    fake.replaceBloom = (gains) => {
        fake.bloom = gains.slice();
        fake.bloomRevision += 1;
    };
    fake.applyPreset = (index) => {
        fake.program = index;
        for (const [id, v] of Object.entries(PRESET_VALUES[index])) fake.hostSet(id, v);
        fake.hostSet("freeze", false);
        fake.hostSet("syncDecay", false);
        fake.replaceBloom(shape(index));
    };
    fake.startTimer = () => {
        fake.timer = setInterval(() => fake.emitLiveState(fake.program), 41);
    };

    const functions = {
        getBloomProfile: () =>
            fake.bloomReplies.length > 0 ? fake.bloomReplies.shift() : fake.bloom.slice(),
        setBloomProfile: (profile) => {
            if (Array.isArray(profile)) {
                profile.slice(0, 16).forEach((v, i) => {
                    fake.bloom[i] = clamp01(Number(v));
                });
                fake.bloomRevision += 1;
            }
            return null;
        },
        getPresets: () => ({ names: NAMES, current: fake.program }),
        setPreset: (index) => {
            const i = Math.trunc(Number(index));
            if (i >= 0 && i <= 7) fake.applyPreset(i);
            return null;
        },
    };

    const handle = ({ eventId, payload }) => {
        if (eventId === "__juce__invoke") {
            // config.unanswered: native functions whose calls never complete
            if ((config.unanswered ?? []).includes(payload.name)) return;
            const result = functions[payload.name](...payload.params);
            emit("__juce__complete", { promiseId: payload.resultId, result });
            return;
        }
        const id = eventId.replace(/^__juce__(slider|toggle|comboBox)/, "");
        if (payload.eventType === "requestInitialUpdate") {
            sendProperties(id);
            // config.withheld: relays whose first value has not arrived yet
            if (!(config.withheld ?? []).includes(id)) sendValue(id);
        } else if (payload.eventType === "valueChanged") {
            fake.values[id] =
                id in COMBOS ? Math.round(payload.value * (COMBOS[id][0].length - 1)) : payload.value;
            if (fake.echo) sendValue(id);
        }
    };

    window.__fake = fake;
    window.__JUCE__ = {
        initialisationData: {
            __juce__platform: ["linux"],
            __juce__functions: Object.keys(functions),
            __juce__registeredGlobalEventIds: [],
            __juce__sliders: Object.keys(SLIDERS),
            __juce__toggles: Object.keys(TOGGLES),
            __juce__comboBoxes: Object.keys(COMBOS),
        },
        postMessage: (text) => {
            const message = JSON.parse(text);
            fake.sent.push({ ...message, at: performance.now() });
            later(() => handle(message));
        },
    };
}

// ------------------------------------------------------------------------------------------------
// Reading the page

// Messages the page sent on one relay after asking for its first update, e.g.
// sentOn(page, "__juce__slidermix").
export function sentOn(page, eventId) {
    return page.evaluate(
        (id) =>
            window.__fake.sent
                .filter((m) => m.eventId === id && m.payload.eventType !== "requestInitialUpdate")
                .map((m) => m.payload),
        eventId,
    );
}

// Native calls the page made, in order, optionally of one function.
export function calls(page, name) {
    return page.evaluate(
        (n) =>
            window.__fake.sent
                .filter((m) => m.eventId === "__juce__invoke" && (!n || m.payload.name === n))
                .map((m) => ({ name: m.payload.name, params: m.payload.params, at: m.at })),
        name,
    );
}

export function clearSent(page) {
    return page.evaluate(() => {
        window.__fake.sent.length = 0;
    });
}

export function text(page, selector) {
    return page.locator(selector).textContent();
}

export async function centreOf(page, selector) {
    const box = await page.locator(selector).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

// Presses at a point, moves by each offset in turn (relative to the press), then releases.
export async function drag(page, from, offsets) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (const [dx, dy] of offsets) await page.mouse.move(from.x + dx, from.y + dy, { steps: 2 });
    await page.mouse.up();
}

// Vertical drag on a dial: moves up by each amount (negative = down) from the dial's centre.
export async function dragDial(page, selector, ups) {
    const c = await centreOf(page, selector);
    await drag(
        page,
        c,
        ups.map((u) => [0, -u]),
    );
}

// The bar tops of the bloom display, as written in the page (view-box units).
export function barTops(page) {
    return page.evaluate(() => [...document.querySelectorAll("#bars line")].map((l) => l.getAttribute("y2")));
}

export function barTopOf(gain) {
    return (256 - Math.max(0.04, gain) * 188).toFixed(1);
}

// Lets pending replies and echoes of the fake native side arrive.
export function settle(page) {
    return page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
}

export const NAMES = ["Vocal", "Voices", "Drums", "Synth", "Ambient", "Piano", "Plate", "Glue"];

// Factory shapes as the processor gives them, to four decimals.
export const SHAPES = {
    vocal: Array.from({ length: 16 }, (_, i) => 0.55 + (0.4 * i) / 15),
    synth: Array.from({ length: 16 }, (_, i) => 0.7 + (0.25 * i) / 15),
    plate: Array.from({ length: 16 }, (_, i) => 0.3 + (0.65 * i) / 15),
    drums: [
        0.7555, 0.6773, 0.5426, 0.3896, 0.3027, 0.342, 0.4794, 0.6294, 0.731, 0.7788, 0.795, 0.7991, 0.7999,
        0.8, 0.8, 0.8,
    ],
};

export function closeTo(actual, expected, tolerance, message) {
    if (!(Math.abs(actual - expected) <= tolerance))
        throw new Error(`${message ?? "value"}: expected ${expected} ± ${tolerance}, got ${actual}`);
}

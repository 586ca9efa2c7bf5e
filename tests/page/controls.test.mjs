// The page's knobs, DECAY with its tempo sync, FREEZE, SWEEP and RATE against a fake editor that
// speaks JUCE's relay protocol: what the user sees and what reaches the parameters.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { pageFixture, sentOn, clearSent, text, centreOf, dragDial, settle, closeTo } from "./harness.mjs";

const fixture = pageFixture();
before(fixture.setUp);
after(fixture.tearDown);

const values = (payloads) => payloads.filter((p) => p.eventType === "valueChanged").map((p) => p.value);
const arcDash = (page, dial) => page.locator(`#${dial} .varc`).getAttribute("stroke-dasharray");
const indicator = (page, dial) =>
    page.locator(`#${dial} .ind`).evaluate((c) => [c.getAttribute("cx"), c.getAttribute("cy")]);

describe("slider knobs", () => {
    const knobs = [
        { dial: "mixDial", relay: "mix", valueText: "#mixVal", start: 0.3, up: 100, expected: 0.8 },
        { dial: "lushDial", relay: "lush", valueText: "#lushVal", start: 0.5, up: 60, expected: 0.8 },
        { dial: "duckDial", relay: "duck", valueText: "#duckVal", start: 0.0, up: 50, expected: 0.25 },
        { dial: "airDial", relay: "air", valueText: null, start: 0.4, up: -40, expected: 0.2 },
        { dial: "sweepResDial", relay: "sweepres", valueText: null, start: 0.35, up: 130, expected: 1.0 },
    ];

    it("a vertical drag moves each knob by its distance over 200 px, inside one host gesture", async () => {
        const { page, errors, close } = await fixture.open();
        for (const k of knobs) {
            await clearSent(page);
            await dragDial(page, `#${k.dial}`, [k.up]);
            await settle(page);
            const sent = await sentOn(page, `__juce__slider${k.relay}`);
            assert.equal(sent[0].eventType, "sliderDragStarted", `${k.relay}: gesture opens first`);
            assert.equal(sent.at(-1).eventType, "sliderDragEnded", `${k.relay}: gesture closes last`);
            assert.equal(sent.filter((p) => p.eventType === "sliderDragStarted").length, 1, k.relay);
            closeTo(values(sent).at(-1), k.expected, 1e-9, `${k.relay} value after ${k.up} px`);
            if (k.valueText) assert.equal(await text(page, k.valueText), `${Math.round(k.expected * 100)}%`);
            assert.equal(
                await arcDash(page, k.dial),
                `${(k.expected * 0.75 * 2 * Math.PI * 36).toFixed(1)} 226.2`,
            );
        }
        assert.deepEqual(errors, []);
        await close();
    });

    it("a drag is measured from its start point, clamps at both ends and comes back", async () => {
        const { page, close } = await fixture.open();
        await page.evaluate(() => window.__fake.hostSet("mix", 0.9));
        await settle(page);
        const c = await centreOf(page, "#mixDial");
        const steps = [
            { up: 100, value: 1.0, shown: "100%" },
            { up: 30, value: 1.0, shown: "100%" },
            { up: 10, value: 0.95, shown: "95%" },
            { up: 0, value: 0.9, shown: "90%" },
            { up: -300, value: 0.0, shown: "0%" },
        ];
        await page.mouse.move(c.x, c.y);
        await page.mouse.down();
        for (const s of steps) {
            await page.mouse.move(c.x, c.y - s.up);
            const sent = values(await sentOn(page, "__juce__slidermix"));
            closeTo(sent.at(-1), s.value, 1e-9, `pointer ${s.up} px above the start`);
            assert.equal(await text(page, "#mixVal"), s.shown, `text at ${s.up} px`);
        }
        await page.mouse.up();
        await close();
    });

    it("the whole range takes 200 px of window travel at every panel scale", async () => {
        for (const viewport of [
            { width: 620, height: 300 },
            { width: 1600, height: 774 },
        ]) {
            const { page, close } = await fixture.open({ viewport });
            await dragDial(page, "#lushDial", [50]);
            await settle(page);
            closeTo(
                values(await sentOn(page, "__juce__sliderlush")).at(-1),
                0.75,
                1e-9,
                `${viewport.width} px wide`,
            );
            await close();
        }
    });

    it("a host change of a bound parameter redraws its knob; one without a control changes nothing", async () => {
        const { page, close } = await fixture.open();
        await page.evaluate(() => window.__fake.hostSet("mix", 0.5));
        await settle(page);
        assert.equal(await text(page, "#mixVal"), "50%");
        assert.equal(await arcDash(page, "mixDial"), "84.8 226.2");
        assert.deepEqual(await indicator(page, "mixDial"), ["44.0", "8.0"]);

        await page.evaluate(() => window.__fake.hostSet("air", 1));
        await settle(page);
        assert.deepEqual(await indicator(page, "airDial"), ["69.5", "69.5"]);

        const before = await page.locator(".plugin").innerHTML();
        await page.evaluate(() => window.__fake.hostSet("size", 1.7));
        await settle(page);
        assert.equal(await page.locator(".plugin").innerHTML(), before);
        await close();
    });
});

describe("cancelled pointers", () => {
    it("a cancelled pointer ends a knob or sweep drag and closes its host gesture", async () => {
        const { page, close } = await fixture.open();
        for (const { target, relay, move } of [
            { target: "#mixDial", relay: "__juce__slidermix", move: [0, -40] },
            { target: "#decayDial", relay: "__juce__sliderdecay", move: [0, -40] },
            { target: "#sweepTrack", relay: "__juce__slidersweep", move: [-60, 0] },
        ]) {
            const c = await centreOf(page, target);
            await page.mouse.move(c.x, c.y);
            await page.mouse.down();
            await page.mouse.move(c.x + move[0], c.y + move[1]);
            await page.evaluate(() =>
                window.dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true })),
            );
            const atCancel = await sentOn(page, relay);
            assert.equal(atCancel.at(-1).eventType, "sliderDragEnded", `${target}: gesture closed`);
            await page.mouse.move(c.x + 2 * move[0], c.y + 2 * move[1]);
            await page.mouse.up();
            assert.deepEqual(await sentOn(page, relay), atCancel, `${target}: nothing after the cancel`);
        }
        await close();
    });
});

describe("DECAY", () => {
    it("shows the decay time in milliseconds below one second and in seconds from one second", async () => {
        const { page, close } = await fixture.open();
        const cases = [
            [0.1, "100 ms"],
            [0.5, "500 ms"],
            [0.9996, "1000 ms"],
            [1.0, "1.0 s"],
            [3.0, "3.0 s"],
            [20, "20.0 s"],
        ];
        for (const [seconds, shown] of cases) {
            await page.evaluate((s) => window.__fake.hostSet("decay", s), seconds);
            await settle(page);
            assert.equal(await text(page, "#decayVal"), shown, `${seconds} s`);
            const position = Math.pow((seconds - 0.1) / 19.9, 0.3);
            assert.equal(
                await arcDash(page, "decayDial"),
                `${(position * 0.75 * 2 * Math.PI * 36).toFixed(1)} 226.2`,
            );
        }
        await close();
    });

    it("the SYNC chip and the value text both flip between seconds and note divisions", async () => {
        const { page, close } = await fixture.open();
        const ticks = () => page.locator("#decayDial .detents line").count();

        await page.click("#decaySync");
        await settle(page);
        assert.deepEqual(values(await sentOn(page, "__juce__togglesyncDecay")), [true]);
        assert.equal(await page.locator("#decaySync").getAttribute("class"), "syncchip on");
        assert.equal(await text(page, "#decayVal"), "1 bar");
        assert.equal(await ticks(), 6);
        assert.equal(await arcDash(page, "decayDial"), `${(0.4 * 0.75 * 2 * Math.PI * 36).toFixed(1)} 226.2`);

        await page.click("#decayVal");
        await settle(page);
        assert.deepEqual(values(await sentOn(page, "__juce__togglesyncDecay")), [true, false]);
        assert.equal(await page.locator("#decaySync").getAttribute("class"), "syncchip");
        assert.equal(await text(page, "#decayVal"), "3.0 s");
        assert.equal(await ticks(), 0);
        await close();
    });

    it("while synced a drag steps through the divisions, one every 40 px", async () => {
        const cases = [
            { up: 10, shown: "1 bar", index: 2 },
            { up: 30, shown: "2 bar", index: 3 },
            { up: 70, shown: "4 bar", index: 4 },
            { up: -50, shown: "1/2", index: 1 },
            { up: -70, shown: "1/4", index: 0 },
            { up: 400, shown: "8 bar", index: 5 },
        ];
        for (const c of cases) {
            const { page, close } = await fixture.open({ native: { values: { syncDecay: true } } });
            assert.equal(await text(page, "#decayVal"), "1 bar");
            await dragDial(page, "#decayDial", [c.up]);
            await settle(page);
            assert.equal(await text(page, "#decayVal"), c.shown, `${c.up} px`);
            const sent = await sentOn(page, "__juce__comboBoxdecayDiv");
            closeTo(values(sent).at(-1), c.index / 5, 1e-9, `division sent after ${c.up} px`);
            assert.ok(
                sent.every((p) => p.eventType === "valueChanged"),
                "no gesture calls from the page",
            );
            await close();
        }
    });

    it("a free drag is one host gesture, from the press to the release", async () => {
        const { page, close } = await fixture.open();
        const c = await centreOf(page, "#decayDial");
        await page.mouse.move(c.x, c.y);
        await page.mouse.down();
        await settle(page);
        assert.deepEqual(await sentOn(page, "__juce__sliderdecay"), [{ eventType: "sliderDragStarted" }]);
        await page.mouse.move(c.x, c.y - 100, { steps: 4 });
        await page.mouse.move(c.x, c.y - 200, { steps: 4 });
        await page.mouse.up();
        await settle(page);
        const sent = await sentOn(page, "__juce__sliderdecay");
        const kinds = sent.map((p) => p.eventType);
        assert.equal(kinds[0], "sliderDragStarted");
        assert.equal(kinds.at(-1), "sliderDragEnded");
        assert.ok(kinds.slice(1, -1).every((k) => k === "valueChanged"), JSON.stringify(kinds));
        closeTo(values(sent).at(-1), 20, 1e-9, "full travel reaches 20 s");
        assert.equal(await text(page, "#decayVal"), "20.0 s");
        await close();
    });
});

describe("buttons other than the primary", () => {
    it("a right or middle drag on a knob, the SWEEP track or the bloom display changes nothing", async () => {
        const { page, errors, close } = await fixture.open();
        const drawn = () =>
            page.evaluate(() =>
                [...document.querySelectorAll(".varc, .ind, .kval, #bars line, #sweepTrack .sfill")]
                    .map((e) => e.outerHTML)
                    .join(""),
            );
        await settle(page);
        const before = await drawn();
        await clearSent(page);
        const targets = ["#mixDial", "#decayDial", "#lushDial", "#duckDial", "#airDial", "#sweepResDial"];
        for (const target of [...targets, "#sweepTrack", "#bloomSvg"]) {
            for (const button of ["right", "middle"]) {
                const c = await centreOf(page, target);
                await page.mouse.move(c.x + 10, c.y + 10);
                await page.mouse.down({ button });
                await page.mouse.move(c.x - 40, c.y - 60, { steps: 4 });
                await page.mouse.up({ button });
                await settle(page);
                const sent = await page.evaluate(() => window.__fake.sent.map((m) => m.eventId));
                assert.deepEqual(sent, [], `${button} button on ${target}`);
                assert.equal(await drawn(), before, `${button} button on ${target}`);
            }
        }
        // The primary button still drags.
        await dragDial(page, "#mixDial", [50]);
        await settle(page);
        closeTo(values(await sentOn(page, "__juce__slidermix")).at(-1), 0.55, 1e-9, "left drag on MIX");
        assert.deepEqual(errors, []);
        await close();
    });
});

describe("FREEZE", () => {
    it("the pill switches freeze and shows its state; a host change redraws it", async () => {
        const { page, close } = await fixture.open();
        const look = async () => [
            await page.locator("#freezeBtn").getAttribute("class"),
            await text(page, "#freezeBtn .flabel"),
        ];
        assert.deepEqual(await look(), ["freeze off", "FREEZE"]);

        await page.click("#freezeBtn");
        assert.deepEqual(await look(), ["freeze", "FROZEN"]);
        await page.click("#freezeBtn");
        assert.deepEqual(await look(), ["freeze off", "FREEZE"]);
        await settle(page);
        assert.deepEqual(values(await sentOn(page, "__juce__togglefreeze")), [true, false]);

        await page.evaluate(() => window.__fake.hostSet("freeze", true));
        await settle(page);
        assert.deepEqual(await look(), ["freeze", "FROZEN"]);
        await close();
    });
});

describe("SWEEP", () => {
    it("a press jumps to the pressed point and a drag past either end stops at 0 or 1", async () => {
        const { page, close } = await fixture.open();
        const { box } = await centreOf(page, "#sweepTrack");
        const y = box.y + box.height / 2;
        const x = box.x + 0.75 * box.width;
        const fill = () => page.locator("#sweepTrack .sfill").evaluate((e) => e.style.width);
        const handle = () => page.locator("#sweepTrack .shandle").evaluate((e) => e.style.left);

        await page.mouse.move(x, y);
        await page.mouse.down();
        const pressed = await sentOn(page, "__juce__slidersweep");
        assert.equal(pressed[0].eventType, "sliderDragStarted");
        closeTo(values(pressed).at(-1), 0.75, 1e-6, "press at three quarters");
        assert.equal(await fill(), "75%");
        assert.equal(await handle(), "75%");

        await page.mouse.move(box.x + box.width + 80, y + 40);
        assert.equal(values(await sentOn(page, "__juce__slidersweep")).at(-1), 1);
        assert.equal(await fill(), "100%");
        await page.mouse.move(box.x - 80, y - 40);
        assert.equal(values(await sentOn(page, "__juce__slidersweep")).at(-1), 0);
        assert.equal(await handle(), "0%");
        await page.mouse.up();

        const sent = await sentOn(page, "__juce__slidersweep");
        assert.equal(sent.at(-1).eventType, "sliderDragEnded");
        assert.equal(sent.filter((p) => p.eventType === "sliderDragStarted").length, 1);
        await close();
    });
});

describe("RATE", () => {
    it("lights the segment of the host's choice and a click selects a rate at once", async () => {
        const { page, close } = await fixture.open({ native: { values: { sweeprate: 3 }, echo: false } });
        const lit = () => page.locator("#rateSeg .rateopt.on").allTextContents();
        assert.deepEqual(await page.locator("#rateSeg .rateopt").allTextContents(), [
            "Off",
            "1/4",
            "1/2",
            "1",
            "2",
            "4",
            "8",
        ]);
        assert.deepEqual(await lit(), ["1"]);

        await page.click("#rateSeg .rateopt[data-i='6']");
        assert.deepEqual(await lit(), ["8"]);
        await settle(page);
        assert.deepEqual(values(await sentOn(page, "__juce__comboBoxsweeprate")), [1]);

        await page.click("#rateSeg .rateopt[data-i='0']");
        assert.deepEqual(await lit(), ["Off"]);
        await settle(page);
        assert.deepEqual(values(await sentOn(page, "__juce__comboBoxsweeprate")), [1, 0]);
        await close();
    });
});

describe("start-up", () => {
    it("no control draws NaN between a range's properties and its first value", async () => {
        // index.js holds 0 until the value arrives; below DECAY's start (0.1 s) its normalised
        // value is NaN.
        const sliders = ["mix", "decay", "lush", "duck", "air", "sweep", "sweepres"];
        const { page, errors, close } = await fixture.open({ native: { withheld: sliders } });
        await settle(page);
        const drawn = () =>
            page.evaluate(() => [
                ...[...document.querySelectorAll(".varc")].map((e) => e.getAttribute("stroke-dasharray")),
                ...[...document.querySelectorAll(".ind")].flatMap((e) => [e.getAttribute("cx"), e.getAttribute("cy")]),
                document.querySelector("#sweepTrack .sfill").style.width,
                document.querySelector("#sweepTrack .shandle").style.left,
            ]);
        const before = await drawn();
        assert.ok(before.every((a) => a && !a.includes("NaN")), JSON.stringify(before));
        assert.equal(await arcDash(page, "decayDial"), "0.0 226.2");

        // A drag from there sends numbers only.
        await clearSent(page);
        await dragDial(page, "#decayDial", [40]);
        await settle(page);
        const sent = values(await sentOn(page, "__juce__sliderdecay"));
        assert.ok(sent.length > 0 && sent.every(Number.isFinite), JSON.stringify(sent));

        // The values arrive and are drawn.
        await page.evaluate(() => window.__fake.hostSet("decay", 3.0));
        await settle(page);
        assert.equal(await text(page, "#decayVal"), "3.0 s");
        assert.deepEqual(errors, []);
        await close();
    });

    it("each parameter is asked for once at start and every control draws what the editor reports", async () => {
        const { page, errors, close } = await fixture.open({
            native: {
                values: {
                    mix: 0.42,
                    lush: 0.7,
                    duck: 0.25,
                    decay: 8,
                    freeze: true,
                    sweep: 0.5,
                    sweeprate: 2,
                },
            },
        });
        await settle(page);
        const requests = await page.evaluate(() =>
            window.__fake.sent
                .filter((m) => m.payload.eventType === "requestInitialUpdate")
                .map((m) => m.eventId)
                .sort(),
        );
        const expected = [
            "mix",
            "decay",
            "lush",
            "size",
            "predelay",
            "width",
            "damp",
            "duck",
            "air",
            "sweep",
            "sweepres",
        ]
            .map((id) => `__juce__slider${id}`)
            .concat(["__juce__togglefreeze", "__juce__togglesyncDecay"])
            .concat(["__juce__comboBoxdecayDiv", "__juce__comboBoxsweeprate"])
            .sort();
        assert.deepEqual(requests, expected);
        assert.equal(await text(page, "#mixVal"), "42%");
        assert.equal(await text(page, "#lushVal"), "70%");
        assert.equal(await text(page, "#duckVal"), "25%");
        assert.equal(await text(page, "#decayVal"), "8.0 s");
        assert.equal(await text(page, "#freezeBtn .flabel"), "FROZEN");
        assert.equal(await page.locator("#sweepTrack .sfill").evaluate((e) => e.style.width), "50%");
        assert.deepEqual(await page.locator("#rateSeg .rateopt.on").allTextContents(), ["1/2"]);
        assert.deepEqual(errors, []);
        await close();
    });
});

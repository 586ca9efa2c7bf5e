// The preset strip: tiles, choosing a preset, the header's name, and following the host's
// program through the live-state event.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { pageFixture, calls, clearSent, text, barTops, barTopOf, settle, NAMES, SHAPES } from "./harness.mjs";

const fixture = pageFixture();
before(fixture.setUp);
after(fixture.tearDown);

const litTiles = (page) => page.locator("#tiles .tile.on span").allTextContents();
const header = (page) => text(page, "#npName");

describe("tiles", () => {
    it("shows the eight presets in order, each with its own shape", async () => {
        const { page, close } = await fixture.open();
        assert.deepEqual(await page.locator("#tiles .tile span").allTextContents(), NAMES);
        const drumsChart = await page
            .locator("#tiles .tile[data-i='2'] line")
            .evaluateAll((lines) =>
                lines.map((l) => [l.getAttribute("x1"), l.getAttribute("y1"), l.getAttribute("y2")]),
            );
        assert.equal(drumsChart.length, 16);
        assert.deepEqual(drumsChart[0], ["3.5", "18.0", (18 - 16 * SHAPES.drums[0]).toFixed(1)]);
        assert.deepEqual(drumsChart[4], ["15.5", "18.0", (18 - 16 * SHAPES.drums[4]).toFixed(1)]);
        assert.equal(drumsChart[15][0], "48.5");
        const strokes = await page
            .locator("#tiles .tile line")
            .evaluateAll((ls) => [...new Set(ls.map((l) => l.getAttribute("stroke")))]);
        assert.deepEqual(strokes.sort(), ["#fff", "rgba(120,90,110,0.5)"]);
        await close();
    });

    it("lights the program the editor reports at start and names it in the header", async () => {
        const cases = [
            { program: 0, lit: ["Vocal"], name: "Vocal" },
            { program: 3, lit: ["Synth"], name: "Synth" },
            { program: 7, lit: ["Glue"], name: "Glue" },
            { program: 12, lit: [], name: "Vocal" },
        ];
        for (const c of cases) {
            const { page, close } = await fixture.open({ native: { program: c.program } });
            assert.deepEqual(await litTiles(page), c.lit, `program ${c.program}`);
            assert.equal(await header(page), c.name, `program ${c.program}`);
            assert.equal((await calls(page, "getPresets")).length, 1);
            await close();
        }
    });

    it("a click applies the preset, names it, and reads the new profile back about 60 ms later", async () => {
        const { page, close } = await fixture.open({ native: { values: { freeze: true, syncDecay: true } } });
        assert.equal(await text(page, "#freezeBtn .flabel"), "FROZEN");
        await clearSent(page);

        await page.click("#tiles .tile[data-i='3']");
        assert.deepEqual(await litTiles(page), ["Synth"]);
        assert.equal(await header(page), "Synth");
        const [setPreset] = await calls(page, "setPreset");
        assert.deepEqual(setPreset.params, [3]);

        await page.waitForFunction(() =>
            window.__fake.sent.some(
                (m) => m.eventId === "__juce__invoke" && m.payload.name === "getBloomProfile",
            ),
        );
        const [reload] = await calls(page, "getBloomProfile");
        assert.ok(reload.at - setPreset.at >= 55, `reload ${reload.at - setPreset.at} ms after the preset`);
        await settle(page);
        assert.deepEqual(await barTops(page), SHAPES.synth.map(barTopOf));
        // The editor applied the preset; the controls follow its reports.
        assert.equal(await text(page, "#mixVal"), "42%");
        assert.equal(await text(page, "#decayVal"), "3.5 s");
        assert.equal(await text(page, "#freezeBtn .flabel"), "FREEZE");
        assert.equal(await page.locator("#decaySync").getAttribute("class"), "syncchip");
        await close();
    });

    it("a click on the lit tile applies its preset again", async () => {
        const { page, close } = await fixture.open({ native: { program: 2 } });
        await page.click("#tiles .tile[data-i='2']");
        await page.click("#tiles .tile[data-i='2']");
        await page.waitForTimeout(150);
        assert.deepEqual(
            (await calls(page, "setPreset")).map((c) => c.params),
            [[2], [2]],
        );
        assert.equal((await calls(page, "getBloomProfile")).length, 3);
        assert.deepEqual(await litTiles(page), ["Drums"]);
        await close();
    });

    it("the save row does nothing", async () => {
        const { page, close } = await fixture.open();
        await clearSent(page);
        await page.click(".savebtn");
        await page.click("#userslots");
        await settle(page);
        assert.deepEqual(await page.evaluate(() => window.__fake.sent), []);
        assert.equal(await text(page, ".uhint"), 'dial in a sound and click "save preset"');
        await close();
    });
});

describe("following the host's program", () => {
    it("lights and names a program the editor reports, and ignores reports that are not a program", async () => {
        const { page, close } = await fixture.open();
        const emit = (p) => page.evaluate((program) => window.__fake.emitLiveState(program), p);

        await emit(5);
        assert.deepEqual(await litTiles(page), ["Piano"]);
        assert.equal(await header(page), "Piano");

        for (const ignored of [8, -1, 2.5, "3", null, { program: 1 }]) {
            await emit(ignored);
            assert.deepEqual(await litTiles(page), ["Piano"], `report ${JSON.stringify(ignored)}`);
            assert.equal(await header(page), "Piano", `report ${JSON.stringify(ignored)}`);
        }
        await page.evaluate(() => window.__JUCE__.backend.emitByBackend("liveState", JSON.stringify({})));
        await page.evaluate(() => window.__JUCE__.backend.emitByBackend("liveState", "null"));
        assert.deepEqual(await litTiles(page), ["Piano"]);

        await emit(0);
        assert.deepEqual(await litTiles(page), ["Vocal"]);
        assert.equal(await header(page), "Vocal");
        await close();
    });

    it("a report of the program already lit leaves the strip as it is", async () => {
        const { page, close } = await fixture.open({ native: { program: 4 } });
        const tile = await page.locator("#tiles .tile[data-i='4']").elementHandle();
        await page.evaluate(() => window.__fake.emitLiveState(4));
        assert.equal(await tile.evaluate((t) => t.isConnected), true);
        await close();
    });

    it("a program chosen by the host brings its bloom shape to the display", async () => {
        const { page, close } = await fixture.open();
        await page.evaluate(() => window.__fake.applyPreset(2));
        await page.evaluate(() => window.__fake.emitLiveState(2));
        await page.waitForFunction(
            (expected) =>
                [...document.querySelectorAll("#bars line")].map((l) => l.getAttribute("y2")).join() ===
                expected,
            SHAPES.drums.map(barTopOf).join(),
        );
        assert.deepEqual(await litTiles(page), ["Drums"]);
        await close();
    });

    it("a tick sent before a tile click was handled never lights the previous tile again", async () => {
        const { page, close } = await fixture.open();
        // The click and a tick of the old program in one go, before the editor has the click.
        const litAfterTick = await page.evaluate(() => {
            document.querySelector("#tiles .tile[data-i='3']").click();
            window.__fake.emitLiveState(0);
            return [...document.querySelectorAll("#tiles .tile.on span")].map((s) => s.textContent);
        });
        assert.deepEqual(litAfterTick, ["Synth"]);
        assert.equal(await header(page), "Synth");

        // Once the editor has answered the click, the ticks count again.
        await settle(page);
        await page.evaluate(() => window.__fake.emitLiveState(3));
        assert.deepEqual(await litTiles(page), ["Synth"]);
        await page.evaluate(() => window.__fake.emitLiveState(5));
        assert.deepEqual(await litTiles(page), ["Piano"]);
        await close();
    });

    it("a program chosen by the host reaches the page with the 24 Hz ticks", async () => {
        const { page, close } = await fixture.open();
        await page.evaluate(() => window.__fake.startTimer());
        await page.evaluate(() => window.__fake.applyPreset(6));
        await page.waitForFunction(() => document.getElementById("npName").textContent === "Plate");
        assert.deepEqual(await litTiles(page), ["Plate"]);
        assert.equal(await text(page, "#mixVal"), "35%");
        await close();
    });
});

describe("tiles without a native side", () => {
    it("a click lights the tile, names it and shows its shape 60 ms later, replacing a painted profile", async () => {
        const { page, errors, close } = await fixture.open({ mode: "standalone" });
        assert.deepEqual(await litTiles(page), ["Vocal"]);
        const scene = await page.locator("#bloomSvg").boundingBox();
        await page.mouse.click(scene.x + scene.width * 0.5, scene.y + scene.height * 0.3);
        assert.notDeepEqual(await barTops(page), SHAPES.vocal.map(barTopOf));

        await page.click("#tiles .tile[data-i='2']");
        assert.deepEqual(await litTiles(page), ["Drums"]);
        assert.equal(await header(page), "Drums");
        await page.waitForFunction(
            (expected) =>
                [...document.querySelectorAll("#bars line")].map((l) => l.getAttribute("y2")).join() ===
                expected,
            SHAPES.drums.map(barTopOf).join(),
        );
        // A preset chosen on the page touches no control when nothing applies it.
        assert.equal(await text(page, "#mixVal"), "30%");
        assert.deepEqual(errors, []);
        await close();
    });
});

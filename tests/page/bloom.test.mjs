// The bloom display: what it reads from the editor, how painting maps the pointer onto bands and
// gains, and what a stroke sends back.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { pageFixture, calls, clearSent, barTops, barTopOf, settle, closeTo, SHAPES } from "./harness.mjs";

const fixture = pageFixture();
before(fixture.setUp);
after(fixture.tearDown);

async function sceneBox(page) {
    return page.locator("#bloomSvg").boundingBox();
}

// A point given as fractions of the scene's width and height.
async function scenePoint(page, fx, fy) {
    const b = await sceneBox(page);
    return { x: b.x + fx * b.width, y: b.y + fy * b.height };
}

async function clickScene(page, fx, fy) {
    const p = await scenePoint(page, fx, fy);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.up();
}

const FULL = new Array(16).fill(1);

describe("reading the profile", () => {
    it("asks the editor once at start and draws the profile it answers", async () => {
        const bloom = Array.from({ length: 16 }, (_, i) => i / 15);
        const { page, close } = await fixture.open({ native: { bloom } });
        await settle(page);
        const reads = await calls(page, "getBloomProfile");
        assert.equal(reads.length, 1);
        assert.deepEqual(reads[0].params, []);
        assert.deepEqual(await barTops(page), bloom.map(barTopOf));
        assert.equal((await barTops(page))[0], "248.5", "a silent band still shows 4 % of the height");
        assert.equal((await barTops(page))[15], "68.0");
        await close();
    });

    it("keeps what a reply does not give: wrong types, missing bands and anything past band 15", async () => {
        const vocal = SHAPES.vocal;
        const withBands = (changes) => vocal.map((v, i) => (i in changes ? changes[i] : v));
        const cases = [
            { reply: null, expected: vocal, why: "null" },
            { reply: [], expected: vocal, why: "an empty array" },
            { reply: "0.5", expected: vocal, why: "a string" },
            { reply: { 0: 0.2, length: 1 }, expected: vocal, why: "an object" },
            { reply: [0.5], expected: withBands({ 0: 0.5 }), why: "one number" },
            {
                reply: [0.1, "0.9", null, 0.3, true],
                expected: withBands({ 0: 0.1, 3: 0.3 }),
                why: "mixed elements",
            },
            {
                reply: Array.from({ length: 20 }, (_, i) => (i < 16 ? 0.25 : 0.9)),
                expected: new Array(16).fill(0.25),
                why: "twenty numbers",
            },
            { reply: [1.5, -0.2], expected: withBands({ 0: 1, 1: 0 }), why: "numbers outside 0..1" },
        ];
        for (const c of cases) {
            const { page, errors, close } = await fixture.open({ native: { bloomReplies: [c.reply] } });
            await settle(page);
            assert.deepEqual(await barTops(page), c.expected.map(barTopOf), c.why);
            assert.deepEqual(errors, [], c.why);
            await close();
        }
    });
});

describe("painting", () => {
    it("maps the pointer's height onto the gain of the band under it", async () => {
        const { page, close } = await fixture.open({ native: { bloom: FULL } });
        // Height as a fraction of the scene, and the gain it paints.
        const cases = [
            [0.005, 1],
            [0.06, 1],
            [0.47, 0.5],
            [0.8, 1 - 0.74 / 0.82],
            [0.88, 0],
            [0.99, 0],
        ];
        for (const [fy, gain] of cases) {
            await clickScene(page, 8.5 / 16, fy);
            await settle(page);
            assert.equal((await barTops(page))[8], barTopOf(gain), `height ${fy}`);
            const sent = (await calls(page, "setBloomProfile")).at(-1).params[0];
            assert.ok(Math.abs(sent[8] - gain) < 0.01, `height ${fy} sends ${sent[8]}, not ${gain}`);
        }
        await close();
    });

    it("gives each band one sixteenth of the scene's width, edge to edge", async () => {
        const { page, close } = await fixture.open({ native: { bloom: FULL } });
        const cases = [
            [0.001, 0],
            [1 / 16 - 0.005, 0],
            [1 / 16 + 0.005, 1],
            [0.5 + 0.005, 8],
            [15 / 16 - 0.005, 14],
            [0.999, 15],
        ];
        for (const [fx, band] of cases) {
            const before = await barTops(page);
            await clickScene(page, fx, 0.47);
            const after = await barTops(page);
            await settle(page);
            const changed = after.map((t, i) => (t !== before[i] ? i : -1)).filter((i) => i >= 0);
            assert.deepEqual(changed, [band], `x at ${fx} of the width`);
            await page.evaluate(() => {
                window.__fake.bloom.fill(1);
                window.__reloadBloom();
            });
            await settle(page);
        }
        await close();
    });

    it("a stroke sends the whole profile once, when the pointer is released", async () => {
        const { page, close } = await fixture.open({ native: { bloom: FULL } });
        await clearSent(page);
        const start = await scenePoint(page, 2.5 / 16, 0.47);
        const end = await scenePoint(page, 9.5 / 16, 0.47);
        await page.mouse.move(start.x, start.y);
        await page.mouse.down();
        await page.mouse.move(end.x, end.y, { steps: 40 });
        await settle(page);
        assert.equal((await calls(page, "setBloomProfile")).length, 0, "nothing is sent during the stroke");

        await page.mouse.up();
        await settle(page);
        const sent = await calls(page, "setBloomProfile");
        assert.equal(sent.length, 1);
        assert.equal(sent[0].params.length, 1);
        const profile = sent[0].params[0];
        assert.equal(profile.length, 16);
        const expected = FULL.map((v, i) => (i >= 2 && i <= 9 ? profile[2] : 1));
        assert.deepEqual(profile, expected);
        assert.deepEqual(await barTops(page), profile.map(barTopOf));
        await close();
    });

    it("a stroke that leaves the scene paints the edge band and still sends once on release", async () => {
        const { page, close } = await fixture.open({ native: { bloom: FULL } });
        await clearSent(page);
        const start = await scenePoint(page, 0.9, 0.47);
        const outside = await scenePoint(page, 1.3, 1.4);
        await page.mouse.move(start.x, start.y);
        await page.mouse.down();
        await page.mouse.move(outside.x, outside.y, { steps: 10 });
        await page.mouse.up();
        await settle(page);
        const sent = await calls(page, "setBloomProfile");
        assert.equal(sent.length, 1);
        assert.equal(sent[0].params[0][15], 0, "below the scene paints silence on the last band");
        assert.equal((await barTops(page))[15], "248.5");
        await close();
    });

    it("a click without a move changes one band and sends the whole profile", async () => {
        const { page, close } = await fixture.open({ native: { bloom: FULL } });
        await clearSent(page);
        await clickScene(page, 0.02, 0.47);
        await settle(page);
        const sent = await calls(page, "setBloomProfile");
        assert.equal(sent.length, 1);
        assert.deepEqual(sent[0].params[0].slice(1), new Array(15).fill(1));
        assert.ok(Math.abs(sent[0].params[0][0] - 0.5) < 0.01);
        await close();
    });
});

describe("following the processor's profile", () => {
    const tick = (page) => page.evaluate(() => window.__fake.emitLiveState(window.__fake.program));
    const showsProfile = (page, gains) =>
        page.waitForFunction(
            (expected) =>
                [...document.querySelectorAll("#bars line")].map((l) => l.getAttribute("y2")).join() === expected,
            gains.map(barTopOf).join(),
            { timeout: 2000 },
        );
    const lastSent = async (page) => (await calls(page, "setBloomProfile")).at(-1).params[0];
    const restored = Array.from({ length: 16 }, (_, i) => (i % 2 ? 0.2 : 0.6));

    it("shows a profile the processor took with the program unchanged, and the next stroke keeps it", async () => {
        const cases = [
            { why: "the current program chosen again by the host", replace: ["applyPreset", 6], shown: SHAPES.plate },
            { why: "a state restored by the host", replace: ["replaceBloom", restored], shown: restored },
        ];
        for (const c of cases) {
            const { page, errors, close } = await fixture.open({ native: { program: 6, bloom: SHAPES.plate } });
            await settle(page);
            // A stroke lifts band 0 to full gain; the editor's ticks go on meanwhile.
            await clickScene(page, 0.5 / 16, 0.01);
            await settle(page);
            await tick(page);
            await settle(page);
            assert.equal((await barTops(page))[0], "68.0", c.why);

            await page.evaluate(([f, arg]) => window.__fake[f](arg), c.replace);
            await tick(page);
            await showsProfile(page, c.shown);

            // The next stroke touches band 15 only and sends every other band as the processor has it.
            await clickScene(page, 15.5 / 16, 0.47);
            await settle(page);
            const sent = await lastSent(page);
            assert.deepEqual(sent.slice(0, 15), c.shown.slice(0, 15), c.why);
            closeTo(sent[15], 0.5, 0.01, `${c.why}: the painted band`);
            assert.deepEqual(errors, [], c.why);
            await close();
        }
    });

    it("a stroke starts from the processor's profile, also before a tick has reported it", async () => {
        const { page, close } = await fixture.open({ native: { bloom: SHAPES.plate } });
        await settle(page);
        await page.evaluate((drums) => window.__fake.replaceBloom(drums), SHAPES.drums);
        await clickScene(page, 8.5 / 16, 0.47);
        await settle(page);
        const sent = await lastSent(page);
        const expected = SHAPES.drums.map((v, i) => (i === 8 ? sent[8] : v));
        assert.deepEqual(sent, expected);
        closeTo(sent[8], 0.5, 0.01, "the painted band");
        assert.deepEqual(await barTops(page), expected.map(barTopOf));
        await close();
    });

    it("a stroke is still sent when the editor never answers a read", async () => {
        const { page, close } = await fixture.open({ native: { unanswered: ["getBloomProfile"] } });
        await clearSent(page);
        await clickScene(page, 3.5 / 16, 0.47);
        await page.waitForFunction(() =>
            window.__fake.sent.some((m) => m.eventId === "__juce__invoke" && m.payload.name === "setBloomProfile"),
        );
        const sent = await calls(page, "setBloomProfile");
        assert.equal(sent.length, 1);
        closeTo(sent[0].params[0][3], 0.5, 0.01, "the painted band");
        await close();
    });

    it("the echo of the page's own stroke moves no bar under the next stroke", async () => {
        const { page, close } = await fixture.open({ native: { bloom: FULL } });
        await clickScene(page, 2.5 / 16, 0.47);
        await settle(page);
        const reads = (await calls(page, "getBloomProfile")).length;

        // The next stroke holds band 5 at silence when the tick reports the first stroke's revision.
        const p = await scenePoint(page, 5.5 / 16, 0.9);
        await page.mouse.move(p.x, p.y);
        await page.mouse.down();
        await page.mouse.move(p.x + 3, p.y + 2);
        await settle(page);
        await tick(page);
        await settle(page);
        assert.ok((await calls(page, "getBloomProfile")).length > reads, "the tick made the page read again");
        const expected = FULL.map((v, i) => (i === 2 ? 0.5 : i === 5 ? 0 : v));
        const tops = await barTops(page);
        assert.equal(tops[5], "248.5", "band 5 stays where the pointer holds it");
        closeTo(Number(tops[2]), Number(barTopOf(0.5)), 2, "the first stroke's band");
        await page.mouse.up();
        await settle(page);
        const sent = await lastSent(page);
        assert.equal(sent[5], 0);
        closeTo(sent[2], expected[2], 0.02, "band 2");
        await close();
    });
});

describe("the glow around the bars", () => {
    // The glow's filter region, in the scene's own units, as the browser resolves it. A region
    // that follows the bars' bounding box shrinks when they are painted lower, and WebKit then
    // repaints only the new, smaller region: the old glow stays on screen as faint marks.
    async function glowRegion(page) {
        return page.evaluate(() => {
            const filter = document.getElementById("bglow");
            const box = document.getElementById("bars").getBBox();
            const byBox = filter.filterUnits.baseVal === SVGUnitTypes.SVG_UNIT_TYPE_OBJECTBOUNDINGBOX;
            const view = document.getElementById("bloomSvg").viewBox.baseVal;
            const resolve = (length, origin, extent, viewExtent) => {
                const l = length.baseVal;
                const fraction = l.unitType === SVGLength.SVG_LENGTHTYPE_PERCENTAGE ? l.valueInSpecifiedUnits / 100 : null;
                if (byBox) return origin + (fraction ?? l.value) * extent;
                return fraction === null ? l.value : fraction * viewExtent;
            };
            const x = resolve(filter.x, box.x, box.width, view.width);
            const y = resolve(filter.y, box.y, box.height, view.height);
            const w = resolve(filter.width, 0, box.width, view.width);
            const h = resolve(filter.height, 0, box.height, view.height);
            return { x, y, w, h };
        });
    }

    it("covers the whole scene, whatever the bars' heights", async () => {
        const regions = [];
        for (const bloom of [FULL, new Array(16).fill(0), Array.from({ length: 16 }, (_, i) => (i === 15 ? 1 : 0.05))]) {
            const { page, close } = await fixture.open({ native: { bloom } });
            await settle(page);
            regions.push(await glowRegion(page));
            await close();
        }
        for (const region of regions) {
            assert.deepEqual(region, regions[0], "the glow's region moved with the bars");
            assert.ok(region.x <= -8 && region.y <= -8, JSON.stringify(region));
            assert.ok(region.x + region.w >= 868 && region.y + region.h >= 264, JSON.stringify(region));
        }
    });
});

describe("cancelled strokes", () => {
    it("a cancelled stroke is sent once and hovering afterwards paints nothing", async () => {
        const { page, close } = await fixture.open({ native: { bloom: FULL } });
        await clearSent(page);
        const start = await scenePoint(page, 3.5 / 16, 0.47);
        await page.mouse.move(start.x, start.y);
        await page.mouse.down();
        await page.evaluate(() =>
            document
                .getElementById("bloomSvg")
                .dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true })),
        );
        const later = await scenePoint(page, 10.5 / 16, 0.9);
        await page.mouse.move(later.x, later.y, { steps: 5 });
        await page.mouse.up();
        await settle(page);
        const sent = await calls(page, "setBloomProfile");
        assert.equal(sent.length, 1);
        assert.deepEqual(await barTops(page), sent[0].params[0].map(barTopOf));
        assert.equal((await barTops(page))[10], "68.0", "the hover did not paint");
        await close();
    });
});

describe("the display without a native side", () => {
    it("starts on the Vocal shape and keeps a painted profile only until the next reload", async () => {
        const { page, errors, close } = await fixture.open({ mode: "standalone" });
        assert.deepEqual(await barTops(page), SHAPES.vocal.map(barTopOf));
        await clickScene(page, 8.5 / 16, 0.88);
        assert.equal((await barTops(page))[8], "248.5");
        await page.evaluate(() => window.__reloadBloom());
        await settle(page);
        assert.deepEqual(await barTops(page), SHAPES.vocal.map(barTopOf));
        assert.deepEqual(errors, []);
        await close();
    });
});

// The page opened on its own, without an editor: JUCE's placeholder native side, local mock
// states, and every control still drawn and usable.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import { pageFixture, text, dragDial, barTops, barTopOf, SHAPES } from "./harness.mjs";

const fixture = pageFixture();
before(fixture.setUp);
after(fixture.tearDown);

describe("stand-alone mode", () => {
    it("draws every control from its start value", async () => {
        const { page, errors, close } = await fixture.open({ mode: "standalone" });
        assert.equal(await text(page, "#mixVal"), "30%");
        assert.equal(await text(page, "#decayVal"), "300 ms", "the mock's value read as seconds");
        assert.equal(await text(page, "#lushVal"), "50%");
        assert.equal(await text(page, "#duckVal"), "0%");
        assert.equal(await page.locator("#decaySync").getAttribute("class"), "syncchip");
        assert.equal(await page.locator("#freezeBtn").getAttribute("class"), "freeze off");
        assert.equal(await page.locator("#sweepTrack .sfill").evaluate((e) => e.style.width), "100%");
        assert.deepEqual(await page.locator("#rateSeg .rateopt.on").allTextContents(), ["Off"]);
        assert.equal(
            await page.locator("#airDial .ind").getAttribute("cx"),
            (44 + 36 * Math.cos((243 * Math.PI) / 180)).toFixed(1),
        );
        assert.equal(await page.locator("#airDial .face").count(), 2);
        assert.equal(await page.locator("#mixDial .face").count(), 1);
        assert.deepEqual(await page.locator("#tiles .tile.on span").allTextContents(), ["Vocal"]);
        assert.deepEqual(await barTops(page), SHAPES.vocal.map(barTopOf));
        assert.equal(await page.locator("#stardust circle").count(), 22);
        assert.deepEqual(errors, []);
        await close();
    });

    it("knobs, pills, chips and segments work on the local states", async () => {
        const { page, close } = await fixture.open({ mode: "standalone" });
        await dragDial(page, "#mixDial", [100]);
        assert.equal(await text(page, "#mixVal"), "80%");
        await dragDial(page, "#duckDial", [-20]);
        assert.equal(await text(page, "#duckVal"), "0%");
        await page.click("#freezeBtn");
        assert.equal(await text(page, "#freezeBtn .flabel"), "FROZEN");
        await page.click("#rateSeg .rateopt[data-i='4']");
        assert.deepEqual(await page.locator("#rateSeg .rateopt.on").allTextContents(), ["2"]);
        await page.click("#decaySync");
        assert.equal(await text(page, "#decayVal"), "1 bar");
        assert.equal(await page.locator("#decayDial .detents line").count(), 6);
        await close();
    });

    it("a DECAY drag changes the value but redraws nothing until the next SYNC click", async () => {
        const { page, close } = await fixture.open({ mode: "standalone" });
        const dash = () => page.locator("#decayDial .varc").getAttribute("stroke-dasharray");
        const before = await dash();
        await dragDial(page, "#decayDial", [100]);
        assert.equal(await text(page, "#decayVal"), "300 ms");
        assert.equal(await dash(), before);

        await page.click("#decaySync");
        assert.equal(await text(page, "#decayVal"), "1 bar");
        await page.click("#decayVal");
        assert.equal(await text(page, "#decayVal"), "800 ms");
        await close();
    });

    it("runs on JUCE's placeholder, so nothing is sent anywhere", async () => {
        const { page, close } = await fixture.open({ mode: "standalone" });
        const placeholder = await page.evaluate(() => ({
            sliders: window.__JUCE__.initialisationData.__juce__sliders.length,
            functions: window.__JUCE__.initialisationData.__juce__functions.length,
        }));
        assert.deepEqual(placeholder, { sliders: 0, functions: 0 });
        // The placeholder's postMessage drops everything; make sure the page never calls it.
        await page.evaluate(() => {
            window.__posted = 0;
            window.__JUCE__.postMessage = () => {
                window.__posted++;
            };
        });
        await dragDial(page, "#lushDial", [40]);
        await page.click("#tiles .tile[data-i='5']");
        const scene = await page.locator("#bloomSvg").boundingBox();
        await page.mouse.click(scene.x + scene.width / 2, scene.y + scene.height / 2);
        assert.equal(await page.evaluate(() => window.__posted), 0);
        await close();
    });
});

// The page frame: the fixed panel scaled to the editor's window sizes, no scroll bars, the
// markup before the script has run, and a screenshot of each mode for a person to look at.
import { describe, it, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { pageFixture, closeTo, INITIAL_VIEWPORT } from "./harness.mjs";

const fixture = pageFixture();
before(fixture.setUp);
after(fixture.tearDown);

const SCREENSHOT_DIR = process.env.TONDO_PAGE_SHOTS ?? path.join(os.tmpdir(), "tondo-page-shots");

function frameOf(page) {
    return page.evaluate(() => {
        const panel = document.querySelector(".plugin");
        const r = panel.getBoundingClientRect();
        const root = document.documentElement;
        window.scrollTo(400, 400);
        return {
            transform: panel.style.transform,
            rect: { left: r.left, top: r.top, width: r.width, height: r.height },
            viewport: { width: innerWidth, height: innerHeight },
            client: { width: root.clientWidth, height: root.clientHeight },
            scrolled: { x: scrollX, y: scrollY },
        };
    });
}

describe("fitting the panel", () => {
    const sizes = [
        { width: 1080, height: 522, scale: 482 / 580 },
        { width: 620, height: 300, scale: 260 / 580 },
        { width: 1600, height: 774, scale: 1 },
        { width: 2400, height: 1200, scale: 1 },
    ];

    it("scales the 1200 x 580 panel to the window, centred, never above 1 and without scroll bars", async () => {
        for (const s of sizes) {
            const { page, close } = await fixture.open({ viewport: { width: s.width, height: s.height } });
            const f = await frameOf(page);
            const label = `${s.width} x ${s.height}`;
            closeTo(Number(f.transform.match(/scale\(([^)]+)\)/)[1]), s.scale, 1e-5, `${label} scale`);
            closeTo(f.rect.width, 1200 * s.scale, 0.5, `${label} width`);
            closeTo(f.rect.height, 580 * s.scale, 0.5, `${label} height`);
            closeTo(f.rect.left + f.rect.width / 2, s.width / 2, 0.5, `${label} centred across`);
            closeTo(f.rect.top + f.rect.height / 2, s.height / 2, 0.5, `${label} centred down`);
            assert.ok(
                f.rect.top >= 19.5 && f.rect.left >= 19.5,
                `${label} keeps its corners clear of the edges`,
            );
            assert.deepEqual(f.client, f.viewport, `${label} shows no scroll bars`);
            assert.deepEqual(f.scrolled, { x: 0, y: 0 }, `${label} cannot scroll`);
            await close();
        }
    });

    it("fits again whenever the window is resized", async () => {
        const { page, close } = await fixture.open();
        for (const s of sizes) {
            await page.setViewportSize({ width: s.width, height: s.height });
            await page.waitForFunction(
                (expected) =>
                    Math.abs(document.querySelector(".plugin").getBoundingClientRect().height - expected) <
                    0.5,
                580 * s.scale,
            );
        }
        await close();
    });
});

describe("the markup on its own", () => {
    it("shows PRESET Vocal, a desaturated FREEZE pill and the tag word in capitals before the script runs", async () => {
        const page = await fixture.browser.context.newPage();
        await page.route("**/tondo.js", (route) => route.abort());
        await page.goto(fixture.server.url);
        assert.equal(await page.locator("#freezeBtn").getAttribute("class"), "freeze off");
        assert.equal(await page.locator(".nowplaying").innerText(), "PRESET\nVocal");
        assert.equal(await page.locator(".brand .tagword").innerText(), "REVERB");
        assert.equal(await page.locator("#tiles").innerHTML(), "");
        assert.equal(await page.locator(".savebtn").innerText(), "+ save preset");
        const panel = await page.locator(".plugin").boundingBox();
        assert.deepEqual([panel.width, panel.height], [1200, 580], "unscaled until the script fits it");
        await page.close();
    });

    it("the freeze pill keeps its size whether frozen or not", async () => {
        const { page, close } = await fixture.open();
        const off = await page.locator("#freezeBtn").boundingBox();
        await page.click("#freezeBtn");
        const on = await page.locator("#freezeBtn").boundingBox();
        assert.equal(await page.locator("#freezeBtn .flabel").textContent(), "FROZEN");
        closeTo(on.height, off.height, 0.01, "height");
        await close();
    });
});

describe("no browser behaviour", () => {
    it("neither a drag across the panel nor a double-click on a label selects text", async () => {
        const { page, close } = await fixture.open();
        const selected = () => page.evaluate(() => String(window.getSelection()));
        const brand = await page.locator(".brand .name").boundingBox();
        const hint = await page.locator(".uhint").boundingBox();
        await page.mouse.move(brand.x + 2, brand.y + brand.height / 2);
        await page.mouse.down();
        await page.mouse.move(hint.x + hint.width - 2, hint.y + hint.height / 2, { steps: 8 });
        await page.mouse.up();
        assert.equal(await selected(), "", "after a drag");
        for (const label of [".klabel", ".uhint", "#npName", ".axis span"]) {
            const box = await page.locator(label).first().boundingBox();
            await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
            assert.equal(await selected(), "", `after a double-click on ${label}`);
        }
        await close();
    });

    it("a right-click opens no context menu", async () => {
        const { page, close } = await fixture.open();
        const prevented = page.evaluate(
            () =>
                new Promise((resolve) =>
                    window.addEventListener("contextmenu", (e) => setTimeout(() => resolve(e.defaultPrevented)), {
                        once: true,
                    }),
                ),
        );
        await page.click(".display", { button: "right" });
        assert.equal(await prevented, true);
        await close();
    });
});

describe("screenshots", () => {
    it("records each mode at the editor's initial size for a person to look at", async () => {
        await fs.mkdir(SCREENSHOT_DIR, { recursive: true });
        for (const mode of ["standalone", "connected"]) {
            const { page, close } = await fixture.open({ mode, viewport: INITIAL_VIEWPORT });
            const file = path.join(SCREENSHOT_DIR, `${mode}-1080x522.png`);
            await page.screenshot({ path: file });
            assert.ok((await fs.stat(file)).size > 10000, `${file} holds a picture`);
            await close();
        }
    });
});

// The guided tour and its one storage key.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserForFile } from "./kit/browser.mjs";

const KEY = "talvo_tour_seen";
const TITLES = [
  "Bienvenue sur TALVO",
  "Tableau de bord",
  "Analyse intelligente",
  "Optimisation",
  "Suggestions intelligentes",
];

const session = browserForFile();
let page;

async function open(options = {}) {
  page = await session.open({ clock: true, ...options });
  return page;
}

function storedKey() {
  return page.page.evaluate((key) => localStorage.getItem(key), KEY);
}

function tourShown() {
  return page.page.locator(".tour-layer").count();
}

// The opening fade starts 30 ms after the tour is added, the close 250 ms
// after a close button.
async function afterFade() {
  await page.page.clock.runFor(300);
}

describe("first start", () => {
  it("shows the tour over the dashboard and steps through it", async () => {
    await open();
    await page.page.locator(".tour-layer.shown").waitFor();
    assert.equal(await page.count(".dashboard-page"), 1);
    assert.deepEqual(await page.sounds(), [{ name: "welcome", volume: 0.4 }]);
    await page.screenshot("tour");
    for (const [index, title] of TITLES.entries()) {
      assert.equal(await page.text(".tour-title"), title);
      assert.equal(await page.count(".tour-dot.current"), 1);
      const last = index === TITLES.length - 1;
      assert.equal(await page.text(".tour-next"), last ? "Commencer" : "Suivant →");
      await page.page.locator(".tour-next").click();
    }
    assert.equal(await tourShown(), 1);
    assert.equal(await storedKey(), null);
    await afterFade();
    assert.equal(await tourShown(), 0);
    assert.equal(await storedKey(), "1");
  });

  it("stays closed at the next start once skipped", async () => {
    await open();
    await page.page.getByText("Passer").click();
    await afterFade();
    assert.equal(await storedKey(), "1");
    await page.page.reload();
    await page.tick();
    await page.page.locator(".sidebar").waitFor();
    assert.equal(await tourShown(), 0);
  });

  it("stores nothing while it is open", async () => {
    await open();
    await page.page.locator(".tour-next").click();
    await page.page.reload();
    await page.tick();
    await page.page.locator(".tour-layer").waitFor();
    assert.equal(await page.text(".tour-title"), TITLES[0]);
  });

  it("stays open when the backdrop is clicked", async () => {
    await open();
    await page.page.locator(".tour-layer").click({ position: { x: 20, y: 20 } });
    await afterFade();
    assert.equal(await tourShown(), 1);
  });

  it("closes with ✕", async () => {
    await open();
    await page.page.locator(".tour-next").click();
    await page.page.locator(".tour-close").click();
    await afterFade();
    assert.equal(await tourShown(), 0);
    assert.equal(await storedKey(), "1");
  });
});

describe("reopening", () => {
  it('opens at the first step from "?" and plays the sound again', async () => {
    await open({ storage: { [KEY]: "1" } });
    await page.page.locator(".sidebar").waitFor();
    assert.equal(await tourShown(), 0);
    assert.deepEqual(await page.sounds(), []);
    await page.page.locator(".tour-button").click();
    await page.tick();
    await page.page.locator(".tour-layer.shown").waitFor();
    assert.equal(await page.text(".tour-title"), TITLES[0]);
    assert.equal(await page.page.locator(".tour-button").getAttribute("title"), "Visite guidée");
    assert.deepEqual(await page.sounds(), [{ name: "welcome", volume: 0.4 }]);
    await page.page.getByText("Passer").click();
    await afterFade();
    assert.equal(await storedKey(), "1");
  });
});

describe("page storage failures", () => {
  it("shows the tour when the key cannot be read", async () => {
    await open({ storage: "unreadable" });
    await page.page.locator(".tour-layer").waitFor();
  });

  it("closes all the same when the key cannot be written", async () => {
    await open({ storage: "unwritable" });
    await page.page.getByText("Passer").click();
    await afterFade();
    assert.equal(await tourShown(), 0);
    assert.equal(await storedKey(), null);
  });
});

// The popup card: one notice at a time with its kind's look and sound, a
// button only for a notice with an action, and its own hiding.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import { browserForFile, POPUP_SIZE } from "./kit/browser.mjs";

const DOWNLOAD_PAGE = JSON.parse(
  readFileSync(process.env.TALVO_PAGE_SETTINGS, "utf8"),
).download_page;

const session = browserForFile();
let page;

async function openPopup(answers = {}) {
  page = await session.open({ hash: "#notify", size: POPUP_SIZE, clock: true, answers });
  return page;
}

function notice(fields = {}) {
  return { kind: "info", title: "Titre", body: "Texte", action: "", action_label: "", ...fields };
}

async function show(payload) {
  await page.emit("notify_show", payload);
  await page.page.locator(".notice").waitFor();
}

function accent() {
  return page.page
    .locator(".notice")
    .evaluate((card) => card.style.getPropertyValue("--c").trim());
}

describe("a popup made for its first notice", () => {
  // The native side sends the notice once the popup's page has loaded: the
  // page listens from its first drawing on, not a frame later.
  it("takes the notice sent as soon as its document is there", async () => {
    // Under the page's clock, held: the notice's 8 s never run out first.
    page = await session.open({
      hash: "#notify",
      size: POPUP_SIZE,
      clock: true,
      beforeLoad: (payload) => {
        document.addEventListener("DOMContentLoaded", () => window.__standin.emit("notify_show", payload));
      },
      beforeLoadArgument: notice({ kind: "threat", title: "⚠️ Menace bloquée", body: "/home/u/x.com" }),
    });
    await page.page.locator(".notice").waitFor();
    assert.equal(await page.text(".notice-title"), "⚠️ Menace bloquée");
  });
});

describe("kinds", () => {
  const cases = [
    { kind: "scan", glyph: "🛡️", colour: "#22D3EE", sound: "notification" },
    { kind: "ok", glyph: "✅", colour: "#10B981", sound: "scan_complete" },
    { kind: "usb", glyph: "🔌", colour: "#8B5CF6", sound: "usb_detected" },
    { kind: "threat", glyph: "⚠️", colour: "#F43F5E", sound: "threat_detected" },
    { kind: "disk", glyph: "💽", colour: "#F59E0B", sound: "warning" },
    { kind: "ram", glyph: "🐘", colour: "#F59E0B", sound: "warning" },
    { kind: "update", glyph: "⬆️", colour: "#3B82F6", sound: "notification" },
    { kind: "info", glyph: "🔔", colour: "#22D3EE", sound: "notification" },
    { kind: "mystery", glyph: "🔔", colour: "#22D3EE", sound: "notification" },
  ];
  const actions = {
    threat: ["open", "Ouvrir"],
    scan: ["scan", "Analyser"],
    disk: ["optimize", "Optimiser"],
    ram: ["optimize", "Optimiser"],
    update: ["download", "Télécharger"],
  };
  for (const { kind, glyph, colour, sound } of cases) {
    it(`"${kind}" shows ${glyph} in ${colour} and plays ${sound}`, async () => {
      await openPopup();
      const [action, label] = actions[kind] ?? ["", ""];
      await show(
        notice({
          kind,
          title: `Notice ${kind}`,
          body: "Un fichier suspect a été placé en quarantaine.",
          action,
          action_label: label,
        }),
      );
      assert.equal(await page.text(".notice-tile"), glyph);
      assert.equal(await accent(), colour);
      assert.deepEqual(await page.untilSounds(1), [{ name: sound, volume: 0.55 }]);
      await page.screenshot(`notify-${kind}`, { omitBackground: true });
    });
  }
});

describe("action button", () => {
  const cases = [
    { name: "action and label", action: "open", label: "Ouvrir", button: true },
    { name: "empty label", action: "open", label: "", button: false },
    { name: "null label", action: "open", label: null, button: false },
    { name: "empty action", action: "", label: "Ouvrir", button: false },
    { name: "null action", action: null, label: "Ouvrir", button: false },
  ];
  for (const { name, action, label, button } of cases) {
    it(`${name}: ${button ? "a button" : "no button"}`, async () => {
      await openPopup();
      await show(notice({ action, action_label: label }));
      assert.equal(await page.count(".notice-action"), button ? 1 : 0);
    });
  }

  it("hands the action to the native side and keeps the notice", async () => {
    await openPopup({ notify_action: { value: null } });
    await show(notice({ kind: "scan", action: "scan", action_label: "Analyser" }));
    await page.page.locator(".notice-action").click();
    const [call] = await page.untilCalled("notify_action");
    assert.deepEqual(call.args, { action: "scan" });
    await page.page.clock.runFor(20000);
    assert.equal(await page.count(".notice"), 1);
    assert.equal((await page.callsNamed("window:hide")).length, 0);
  });

  it("keeps the popup usable when the action fails", async () => {
    await openPopup({ notify_action: { error: "Command notify_action not found" } });
    await show(notice({ action: "open", action_label: "Ouvrir" }));
    await page.page.locator(".notice-action").click();
    await page.untilCalled("notify_action");
    await page.page.locator(".notice-close").click();
    await page.untilCalled("window:hide");
  });

  it("opens the download page itself for a download and hides", async () => {
    await openPopup({ "opener:open_url": { error: "refusé" } });
    await show(notice({ kind: "update", action: "download", action_label: "Télécharger" }));
    await page.page.locator(".notice-action").click();
    const [open] = await page.untilCalled("opener:open_url");
    assert.deepEqual(open.args, { url: DOWNLOAD_PAGE });
    assert.match(DOWNLOAD_PAGE, /^https:\/\/[^"\\]+$/);
    assert.doesNotMatch(DOWNLOAD_PAGE, /\.exe$/);
    await page.untilCalled("window:hide");
    assert.equal(await page.count(".notice"), 0);
    assert.equal((await page.callsNamed("notify_action")).length, 0);
  });
});

describe("hiding", () => {
  it("hides 8 s after the notice", async () => {
    await openPopup();
    await show(notice());
    await page.page.clock.runFor(7999);
    assert.equal(await page.count(".notice"), 1);
    await page.page.clock.runFor(1);
    await page.untilCalled("window:hide");
    assert.equal(await page.count(".notice"), 0);
  });

  it("gives a notice that replaces another its own sound and a full 8 s", async () => {
    await openPopup();
    await show(notice({ kind: "usb", title: "Premier" }));
    await page.page.clock.runFor(5000);
    await page.emit("notify_show", notice({ kind: "threat", title: "Second" }));
    await page.until(async () => (await page.text(".notice-title")) === "Second", "second");
    await page.page.clock.runFor(7999);
    assert.equal(await page.count(".notice"), 1);
    assert.equal((await page.callsNamed("window:hide")).length, 0);
    await page.page.clock.runFor(1);
    await page.untilCalled("window:hide");
    assert.deepEqual(
      (await page.sounds()).map((sound) => sound.name),
      ["usb_detected", "threat_detected"],
    );
  });

  it("closes with ✕ without any command", async () => {
    await openPopup();
    await show(notice());
    await page.page.getByLabel("Fermer").click();
    await page.untilCalled("window:hide");
    assert.equal(await page.count(".notice"), 0);
    assert.deepEqual(
      (await page.calls()).filter((call) => call.cmd !== undefined).map((call) => call.cmd),
      [],
    );
  });

  it("shows the next notice after hiding", async () => {
    await openPopup();
    await show(notice({ title: "Avant" }));
    await page.page.clock.runFor(8000);
    await page.untilCalled("window:hide");
    await show(notice({ title: "Après" }));
    assert.equal(await page.text(".notice-title"), "Après");
  });

  it("stays quiet when hiding fails", async () => {
    await openPopup({ "window:hide": { error: "opération refusée" } });
    await show(notice());
    await page.page.clock.runFor(8000);
    await page.untilCalled("window:hide");
    assert.equal(await page.count(".notice"), 0);
  });
});

describe("outside text", () => {
  it("shows markup in a notice as text", async () => {
    await openPopup();
    await show(
      notice({
        title: "<b>gras</b>",
        body: '<img src=x onerror="window.__ran=1">',
        action: "open",
        action_label: "<i>Ouvrir</i>",
      }),
    );
    assert.equal(await page.text(".notice-title"), "<b>gras</b>");
    assert.equal(await page.text(".notice-body"), '<img src=x onerror="window.__ran=1">');
    assert.equal(await page.text(".notice-action"), "<i>Ouvrir</i>");
    assert.equal(await page.count(".notice b, .notice img, .notice i"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
  });
});

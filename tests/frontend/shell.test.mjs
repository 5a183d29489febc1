// The main window's shell: navigation, the fragment, a path to scan, the tray
// actions, the update banner and the window's visibility.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserForFile } from "./kit/browser.mjs";

const TOUR_SEEN = { talvo_tour_seen: "1" };
const LABELS = [
  "Tableau de bord",
  "Protection",
  "Quarantaine",
  "Historique",
  "Paramètres",
  "Optimisation",
  "Scanner",
];

const session = browserForFile();
let page;

function open(options = {}) {
  return session.open({ storage: TOUR_SEEN, ...options }).then((opened) => (page = opened));
}

// Pages without a title of their label are known by their own root.
const PAGE_ROOTS = {
  "Tableau de bord": ".dashboard-page",
  Protection: ".protection-page",
  Optimisation: ".optimisation-page",
  Scanner: ".scanner-page",
};

async function pageTitle() {
  await page.page.locator(".page-title, .scanner-title").first().waitFor();
  return page.text(".page-title, .scanner-title");
}

async function showsPage(label) {
  if (PAGE_ROOTS[label]) await page.page.locator(PAGE_ROOTS[label]).waitFor();
  else assert.ok((await pageTitle()).endsWith(label), label);
  assert.equal(await page.count(".page"), 1);
}

describe("navigation", () => {
  it("lists the entries under their sections and opens each page", async () => {
    await open();
    assert.deepEqual(await page.page.locator(".nav-section-label").allInnerTexts(), [
      "NAVIGATION",
      "OUTILS",
    ]);
    assert.deepEqual(await page.page.locator(".nav-label").allInnerTexts(), LABELS);
    assert.equal(await page.text(".nav-entry.selected .nav-label"), "Tableau de bord");
    await page.screenshot("shell");
    for (const label of LABELS) {
      await page.page.locator(".nav-entry", { hasText: label }).click();
      assert.equal(await page.text(".nav-entry.selected .nav-label"), label);
      await showsPage(label);
    }
  });

  it("keeps working while a command never answers", async () => {
    await open({ answers: { window_visible: { never: true }, take_pending_scan: { never: true } } });
    await page.page.locator(".nav-entry", { hasText: "Historique" }).click();
    assert.match(await pageTitle(), /Historique/);
  });
});

describe("address fragment", () => {
  const cases = [
    { name: "notify", hash: "#notify", card: true },
    { name: "longer fragment", hash: "#notify-popup", card: true },
    { name: "other fragment", hash: "#settings", card: false },
    { name: "no fragment", hash: "", card: false },
  ];
  for (const { name, hash, card } of cases) {
    it(`${name} gives the ${card ? "popup card" : "main shell"}`, async () => {
      await open({ hash });
      await page.page.locator(card ? ".notice-page" : ".sidebar").waitFor();
      assert.equal(await page.page.evaluate(() => document.body.classList.contains("notify")), card);
      assert.equal(await page.count(".sidebar"), card ? 0 : 1);
    });
  }
});

describe("path to scan", () => {
  it("scans the path taken at start on the scanner page", async () => {
    await open({
      answers: {
        take_pending_scan: { value: "/home/user/Téléchargements" },
        scan_path: { hold: true },
      },
    });
    const [call] = await page.untilCalled("scan_path");
    assert.deepEqual(call.args, { path: "/home/user/Téléchargements" });
    assert.equal(await page.text(".nav-entry.selected .nav-label"), "Scanner");
  });

  for (const [name, answer] of [
    ["empty", { value: "" }],
    ["null", { value: null }],
    ["failed", { error: "Command take_pending_scan not found" }],
  ]) {
    it(`changes nothing for a ${name} pending path`, async () => {
      await open({ answers: { take_pending_scan: answer } });
      await page.untilCalled("take_pending_scan");
      await page.emit("scan_target", "");
      await page.emit("scan_target", null);
      assert.equal(await page.text(".nav-entry.selected .nav-label"), "Tableau de bord");
      assert.equal((await page.callsNamed("scan_path")).length, 0);
    });
  }

  it("scans the path of each scan_target event", async () => {
    await open({ answers: { scan_path: { value: { files_scanned: 1, threats_found: 0, results: [] } } } });
    await page.untilCalled("take_pending_scan");
    await page.emit("scan_target", "/tmp/a");
    await page.untilCalled("scan_path");
    await page.emit("scan_target", "/tmp/b");
    const calls = await page.untilCalled("scan_path", 2);
    assert.deepEqual(
      calls.map((call) => call.args.path),
      ["/tmp/a", "/tmp/b"],
    );
  });
});

describe("tray actions", () => {
  const cases = [
    { action: "optimize", label: "Optimisation" },
    { action: "open_updates", label: "Paramètres" },
    // "Ouvrir" on a threat notice.
    { action: "open_quarantine", label: "Quarantaine" },
    { action: "something_else", label: "Tableau de bord" },
  ];
  for (const { action, label } of cases) {
    it(`"${action}" shows ${label}`, async () => {
      await open();
      await page.untilCalled("take_pending_scan");
      await page.emit("tray_action", action);
      await page.until(
        async () => (await page.text(".nav-entry.selected .nav-label")) === label,
        label,
      );
    });
  }

  it('"scan_quick" starts a quick scan on the scanner page, each time', async () => {
    await open({ answers: { scan_quick: { hold: true } } });
    await page.untilCalled("take_pending_scan");
    await page.emit("tray_action", "scan_quick");
    await page.untilCalled("scan_quick");
    assert.equal(await page.text(".nav-entry.selected .nav-label"), "Scanner");
    await page.emit("tray_action", "scan_quick");
    await page.untilCalled("scan_quick", 2);
  });
});

describe("sidebar footer", () => {
  const states = [
    { answer: { value: { active: true } }, text: "MOTEUR TALVO · ACTIF", dot: "rgb(16, 185, 129)" },
    { answer: { value: { active: false } }, text: "PROTECTION DÉSACTIVÉE", dot: "rgb(244, 63, 94)" },
    { answer: { error: "Command realtime_status not found" }, text: "ÉTAT DE LA PROTECTION INCONNU", dot: "rgb(133, 149, 179)" },
    { answer: { hold: true }, text: "MOTEUR TALVO · …", dot: "rgb(133, 149, 179)" },
  ];
  for (const { answer, text, dot } of states) {
    it(`says "${text}" as real-time protection is`, async () => {
      await open({ answers: { realtime_status: answer } });
      await page.untilCalled("realtime_status");
      await page.until(async () => (await page.text(".sidebar-footer-state")) === text, text);
      assert.equal(
        await page.page.locator(".sidebar-footer-dot").evaluate((one) => getComputedStyle(one).backgroundColor),
        dot,
      );
    });
  }

  it("follows a switch made on the protection page at once", async () => {
    await open({
      answers: {
        realtime_status: { value: { active: true } },
        realtime_stop: { value: { active: false } },
        firewall_status: { error: "x" },
        web_status: { error: "x" },
        get_connections: { value: [] },
      },
    });
    await page.until(async () => (await page.text(".sidebar-footer-state")) === "MOTEUR TALVO · ACTIF", "active");
    await page.page.locator(".nav-entry", { hasText: "Protection" }).click();
    await page.page.locator('.realtime-panel[data-state="active"]').waitFor();
    await page.page.locator(".realtime-button").click();
    await page.until(async () => (await page.text(".sidebar-footer-state")) === "PROTECTION DÉSACTIVÉE", "off");
    assert.equal((await page.callsNamed("realtime_status")).length, 2);
  });
});

describe("update banner", () => {
  const cases = [
    {
      name: "an available update",
      answer: { value: { available: true, latest_version: "1.2.0", status: "update_available" } },
      text: "⬆️ Mise à jour 1.2.0 disponible.",
    },
    {
      name: "offline",
      answer: { value: { available: false, status: "offline", message: "injoignable" } },
      text: "📡 Hors connexion — vérification impossible.",
    },
    {
      name: "a failed call",
      answer: { error: "task check_updates panicked" },
      text: "📡 Hors connexion — vérification impossible.",
    },
    {
      name: "up to date",
      answer: { value: { available: false, status: "up_to_date", message: "" } },
      text: "✅ TALVO est à jour.",
    },
  ];
  for (const { name, answer, text } of cases) {
    it(`tells ${name} and goes 6 s after the answer`, async () => {
      await open({ clock: true, answers: { check_updates: { hold: true } } });
      await page.untilCalled("take_pending_scan");
      await page.emit("tray_action", "check_updates");
      await page.page.locator(".banner").waitFor();
      assert.equal(await page.text(".banner"), "🔄 Recherche de mises à jour…");
      await page.page.clock.runFor(10000);
      assert.equal(await page.count(".banner"), 1);
      await page.release(await page.lastIndexOf("check_updates"), answer);
      await page.until(async () => (await page.text(".banner")) === text, text);
      await page.page.clock.runFor(5999);
      assert.equal(await page.count(".banner"), 1);
      await page.page.clock.runFor(1);
      await page.until(async () => (await page.count(".banner")) === 0, "no banner");
    });
  }
});

describe("window visibility", () => {
  async function hidden() {
    return page.page.evaluate(() => document.body.classList.contains("app-hidden"));
  }

  it("pauses animations and drops the background while hidden", async () => {
    await open();
    await page.page.locator(".background-canvas").waitFor();
    await page.emit("win_vis", false);
    await page.until(hidden, "app-hidden");
    assert.equal(await page.count(".background-canvas"), 0);
    await page.emit("win_vis", true);
    await page.page.locator(".background-canvas").waitFor();
    assert.equal(await hidden(), false);
  });

  it("asks the window every 5 s and follows the answer", async () => {
    // The poll starts within the first frames after the page opened.
    await open({ clock: true, answers: { window_visible: [{ value: true }, { value: false }] } });
    await page.untilCalled("window_visible");
    await page.page.clock.runFor(4800);
    assert.equal((await page.callsNamed("window_visible")).length, 1);
    assert.equal(await hidden(), false);
    await page.page.clock.runFor(200);
    await page.untilCalled("window_visible", 2);
    await page.until(hidden, "app-hidden");
    await page.page.clock.runFor(5000);
    await page.untilCalled("window_visible", 3);
  });

  it("keeps its state when the question fails", async () => {
    await open({ answers: { window_visible: { error: "fenêtre introuvable" } } });
    await page.untilCalled("window_visible");
    assert.equal(await hidden(), false);
    assert.equal(await page.count(".background-canvas"), 1);
  });
});

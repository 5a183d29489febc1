// The overlays over every page: the scan toast, the optimisation toast and
// the suggestion cards, with their timers, under the fake clock.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import { browserForFile } from "./kit/browser.mjs";

const DOWNLOAD_PAGE = JSON.parse(readFileSync(process.env.TALVO_PAGE_SETTINGS, "utf8")).download_page;
const HOSTILE = '/home/user/<img src=x onerror="window.__ran=1">.pdf';

const session = browserForFile();
let page;

async function openShell(answers = {}) {
  page = await session.open({ storage: { talvo_tour_seen: "1" }, clock: true, answers });
  await page.tick();
  return page;
}

function colourOf(selector) {
  return page.page.locator(selector).evaluate((card) => card.style.getPropertyValue("--c"));
}

async function emit(event, payload) {
  await page.emit(event, payload);
  await page.tick();
}

describe("scan toast", () => {
  it("follows a scan, stops it, and shows the stopped scan", async () => {
    await openShell({ cancel_scan: { value: null } });
    assert.equal(await page.count(".scan-toast"), 0);
    await emit("scan_progress", { file: HOSTILE, done: 0, label: "Analyse rapide" });
    assert.equal(await page.text(".scan-toast .toast-line"), "Analyse rapide…");
    assert.equal(await page.text(".toast-file"), HOSTILE);
    assert.equal(await page.count(".scan-toast img"), 0);
    assert.equal(await colourOf(".scan-toast"), "#22D3EE");
    await emit("scan_progress", { file: "/home/user/b", done: 1234, label: "Analyse rapide" });
    assert.equal(await page.text(".scan-toast .toast-line"), "Analyse rapide… 1\u202F234 fichiers");
    await page.screenshot("toast-scan-running");

    await page.page.locator(".toast-stop").click();
    await page.untilCalled("cancel_scan");
    await emit("scan_done", { files: 1234, threats: 0, label: "Analyse", cancelled: true });
    assert.equal(await page.text(".scan-toast .toast-square"), "■");
    assert.equal(await page.text(".scan-toast .toast-title"), "Analyse arrêtée");
    assert.equal(await page.text(".scan-toast .toast-detail"), "Analyse interrompue par l'utilisateur.");
    assert.equal(await colourOf(".scan-toast"), "#F59E0B");
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
  });

  const outcomes = [
    [{ files: 10, threats: 1, label: "Analyse dossier" }, "⚠️", "10 fichiers · 1 menace", "#F43F5E"],
    [{ files: 10, threats: 2, label: "Analyse dossier" }, "⚠️", "10 fichiers · 2 menaces", "#F43F5E"],
    [{ files: 0, threats: 0 }, "✅", "0 fichier · 0 menace", "#10B981"],
  ];
  for (const [payload, icon, detail, colour] of outcomes) {
    it(`shows "${detail}"`, async () => {
      await openShell();
      await emit("scan_done", payload);
      assert.equal(await page.text(".scan-toast .toast-square"), icon);
      assert.equal(await page.text(".scan-toast .toast-title"), `${payload.label ?? "Analyse"} terminée`);
      assert.equal(await page.text(".scan-toast .toast-detail"), detail);
      assert.equal(await colourOf(".scan-toast"), colour);
      if (payload.threats === 2) await page.screenshot("toast-scan-threats");
    });
  }

  it("keeps each result 6 s, counted again from a newer one", async () => {
    await openShell();
    await emit("scan_done", { files: 1, threats: 0, label: "Premier" });
    await page.page.clock.runFor(3000);
    await emit("scan_done", { files: 2, threats: 0, label: "Second" });
    await page.page.clock.runFor(5500);
    assert.equal(await page.text(".scan-toast .toast-title"), "Second terminée");
    await page.page.clock.runFor(600);
    assert.equal(await page.count(".scan-toast"), 0);

    await emit("scan_done", { files: 1, threats: 0, label: "Troisième" });
    await emit("scan_progress", { file: "/x", done: 0, label: "Quatrième" });
    await page.page.clock.runFor(7000);
    assert.equal(await page.text(".scan-toast .toast-line"), "Quatrième…");
  });

  it("stays on every page", async () => {
    await openShell({ get_quarantine: { value: { entries: [], count: 0, used_bytes: 0 } } });
    await emit("scan_progress", { file: "/x", done: 3, label: "Analyse" });
    await page.page.locator(".nav-entry", { hasText: "Quarantaine" }).click();
    await page.tick();
    assert.equal(await page.count(".scan-toast"), 1);
  });
});

describe("threat toast", () => {
  it("keeps a blocked threat 15 s, counted again from a newer one", async () => {
    await openShell();
    await emit("threat_notice", { kind: "threat", title: "⚠️ Menace bloquée", body: "/home/u/a.com" });
    await page.page.clock.runFor(10000);
    await emit("threat_notice", { kind: "threat", title: "⚠️ Menace bloquée", body: "/home/u/b.com" });
    await page.page.clock.runFor(14800);
    assert.equal(await page.text(".threat-toast-body"), "/home/u/b.com");
    await page.page.clock.runFor(300);
    assert.equal(await page.count(".threat-toast"), 0);
  });
});

describe("optimisation toast", () => {
  it("follows the run and shows its end for 6 s", async () => {
    await openShell();
    await emit("optim_progress", { label: "Fichiers Temporaires", percent: 25 });
    assert.equal(await page.text(".optim-toast-label"), "Fichiers Temporaires");
    assert.equal(await page.text(".optim-toast-percent"), "25%");
    assert.equal(await page.page.locator(".toast-fill").evaluate((fill) => fill.style.width), "25%");
    assert.equal(await colourOf(".optim-toast"), "#F59E0B");
    await page.screenshot("toast-optimisation-running");
    await emit("optim_done", { count: 1, freedMb: 0 });
    assert.equal(await page.text(".optim-toast .toast-title"), "Optimisation terminée");
    assert.equal(await page.text(".optim-toast .toast-detail"), "1 tâche");
    assert.equal(await colourOf(".optim-toast"), "#10B981");
    await page.page.clock.runFor(3000);
    await emit("optim_done", { count: 3, freedMb: 41 });
    assert.equal(await page.text(".optim-toast .toast-detail"), "3 tâches · 41 Mo libérés");
    await page.screenshot("toast-optimisation-done");
    await page.page.clock.runFor(5700);
    assert.equal(await page.count(".optim-toast"), 1);
    await page.page.clock.runFor(300);
    assert.equal(await page.count(".optim-toast"), 0);
  });

  it("ignores payloads that are not records", async () => {
    await openShell();
    await emit("optim_progress", null);
    await emit("scan_done", "x");
    assert.equal(await page.count(".toast-card"), 0);
  });
});

const UPDATE = { available: true, message: "TALVO 1.1.0 est disponible <b>!</b>" };
const GREEDY = { processes: [{ name: "msedge.exe", mem_mb: 1536 }] };
const DUE = { last_scan_label: "Il y a 5 j" };

describe("suggestions", () => {
  async function shown() {
    return page.page.locator(".suggestion-card").evaluateAll((all) => all.map((card) => card.dataset.kind));
  }

  it("checks one after the other and shows each card 1.5, 2.9 and 4.3 s after the last answer", async () => {
    await openShell({
      check_updates: { value: UPDATE },
      system_snapshot: { value: GREEDY },
      get_dashboard: [{ value: DUE }, { hold: true }],
    });
    const names = (await page.calls()).map((call) => call.cmd).filter((name) => ["check_updates", "system_snapshot", "get_dashboard"].includes(name));
    assert.deepEqual(names.slice(-3), ["check_updates", "system_snapshot", "get_dashboard"]);
    assert.deepEqual((await page.callsNamed("system_snapshot"))[0].args, { limit: 5 });
    const last = await page.lastIndexOf("get_dashboard");
    await page.page.clock.runFor(5000);
    assert.deepEqual(await shown(), [], "nothing before the last answer");
    await page.release(last, { value: DUE });
    await page.page.clock.runFor(1450);
    assert.deepEqual(await shown(), []);
    await page.page.clock.runFor(100);
    assert.deepEqual(await shown(), ["update"]);
    await page.page.clock.runFor(1400);
    assert.deepEqual(await shown(), ["update", "optimize"]);
    await page.page.clock.runFor(1400);
    assert.deepEqual(await shown(), ["update", "optimize", "scan"]);
    assert.deepEqual(await page.page.locator(".suggestion-message").allInnerTexts(), [
      "TALVO 1.1.0 est disponible <b>!</b>",
      "Microsoft Edge utilise 1,5 Go de RAM.",
      "Dernière analyse : Il y a 5 j.",
    ]);
    assert.deepEqual(
      (await page.sounds()).map((sound) => [sound.name, sound.volume]),
      [
        ["notification", 0.45],
        ["warning", 0.45],
        ["notification", 0.45],
      ],
    );
    await page.page.clock.runFor(400);
    assert.equal(await page.count(".suggestion-card.visible"), 3);
    await page.screenshot("toast-suggestions");
  });

  it("shows a lone due scan first, 1.5 s after the answers", async () => {
    await openShell({
      check_updates: { error: "Hors ligne" },
      system_snapshot: { value: { processes: [{ name: "chrome.exe", mem_mb: 1499 }] } },
      get_dashboard: { value: { last_scan_label: "Jamais" } },
    });
    // The answers came within the first tick of the clock.
    await page.page.clock.runFor(1300);
    assert.deepEqual(await shown(), []);
    await page.page.clock.runFor(200);
    assert.deepEqual(await shown(), ["scan"]);
    assert.equal(await page.text(".suggestion-message"), "Aucune analyse effectuée. Lancez un premier scan.");
  });

  it("shows nothing when every check fails or nothing is due", async () => {
    await openShell({
      check_updates: { value: { available: false, message: "À jour" } },
      system_snapshot: { error: "Command system_snapshot not found" },
      get_dashboard: { value: { last_scan_label: "Il y a 4 j" } },
    });
    await page.page.clock.runFor(6000);
    assert.equal(await page.count(".suggestion-card"), 0);
    await page.screenshot("toast-suggestions-empty");
  });

  const pages = [
    ["Scanner", { last_scan_label: "Jamais" }, { processes: [] }, ".scanner-page"],
    ["Optimiser", { last_scan_label: "Il y a 1 h" }, GREEDY, ".optimisation-page"],
  ];
  for (const [action, dashboard, snapshot, shownPage] of pages) {
    it(`"${action}" shows its page and closes the card`, async () => {
      await openShell({ get_dashboard: { value: dashboard }, system_snapshot: { value: snapshot } });
      await page.page.clock.runFor(1600);
      await page.page.locator(".suggestion-action", { hasText: action }).click();
      await page.tick();
      assert.equal(await page.count(shownPage), 1);
      assert.deepEqual((await page.sounds()).at(-1), { name: "success", volume: 0.5 });
      assert.equal((await page.callsNamed("scan_quick")).length, 0, "no scan is started");
      await page.page.clock.runFor(300);
      assert.equal(await page.count(".suggestion-card"), 0);
    });
  }

  const updates = [
    [{ value: null }, "Page de téléchargement ouverte dans votre navigateur.", "success"],
    [{ error: "Ouverture refusée" }, "Impossible d’ouvrir la page de téléchargement. Rendez-vous sur ", "error"],
  ];
  for (const [opened, message, sound] of updates) {
    it(`tells on the card when the download page ${sound === "success" ? "opens" : "cannot be opened"}`, async () => {
      await openShell({ check_updates: { value: UPDATE }, "opener:open_url": { hold: true } });
      await page.page.clock.runFor(1600);
      await page.page.locator(".suggestion-action").click();
      await page.tick();
      assert.equal((await page.text(".suggestion-action")).trim(), "Vérification…");
      assert.equal(await page.page.locator(".suggestion-action").isDisabled(), true);
      const open = (await page.callsNamed("opener:open_url"))[0];
      assert.equal(open.args.url, DOWNLOAD_PAGE);
      assert.doesNotMatch(DOWNLOAD_PAGE, /\.exe$/);
      await page.release(await page.lastIndexOf("opener:open_url"), opened);
      await page.tick();
      const shownMessage = await page.text(".suggestion-message");
      assert.ok(shownMessage.startsWith(message), shownMessage);
      if (sound === "error") {
        assert.equal(shownMessage, `${message}${DOWNLOAD_PAGE}.`);
        await page.screenshot("toast-suggestion-failure");
      }
      assert.deepEqual((await page.sounds()).at(-1).name, sound);
      assert.deepEqual(await page.page.locator(".suggestion-buttons button").allInnerTexts(), ["OK"]);
      await page.page.locator(".suggestion-action", { hasText: "OK" }).click();
      await page.page.clock.runFor(250);
      assert.equal(await page.count(".suggestion-card"), 1, "it slides out first");
      await page.page.clock.runFor(50);
      assert.equal(await page.count(".suggestion-card"), 0);
    });
  }

  it("closes with \"Plus tard\" and with ✕", async () => {
    await openShell({ check_updates: { value: UPDATE }, get_dashboard: { value: { last_scan_label: "" } } });
    await page.page.clock.runFor(3000);
    assert.equal(await page.count(".suggestion-card"), 2);
    await page.page.locator(".suggestion-later").first().click();
    await page.page.locator(".suggestion-close").last().click();
    await page.page.clock.runFor(300);
    assert.equal(await page.count(".suggestion-card"), 0);
    assert.equal((await page.callsNamed("opener:open_url")).length, 0);
  });
});

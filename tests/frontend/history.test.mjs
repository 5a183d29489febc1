// The history page: events and totals from get_history, search, kind filter
// and emptying, and what it shows before, without and after failed answers.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { DASHBOARD_ANSWER, EMPTY_HISTORY, browserForFile } from "./kit/browser.mjs";

const NNBSP = "\u202F";
const HOSTILE = '<img src=x onerror="window.__ran=1"><b>gras</b>';

const session = browserForFile();
let page;

function event(fields = {}) {
  return {
    id: 1,
    etype: "Actions",
    title: "Titre",
    detail: "Détail",
    status: "Terminé",
    date_epoch: 0,
    files: null,
    threats: null,
    duration_ms: null,
    bytes: null,
    ...fields,
  };
}

const EVENTS = [
  event({
    id: 10,
    etype: "Analyses",
    title: "Analyse complète terminée",
    detail: "12480 fichiers analysés · 2 menace(s)",
    status: "Menaces détectées",
    date_epoch: new Date(2025, 2, 12, 9, 7).getTime() / 1000,
    files: 12480,
    threats: 2,
    duration_ms: 72000,
    bytes: 3000000,
  }),
  event({ id: 9, etype: "Menaces", title: "Menace bloquée", detail: `EICAR mis en quarantaine (/home/u/${HOSTILE})`, status: "Bloquée", threats: 1 }),
  event({ id: 8, etype: "Protection", title: "Ransomware bloqué", detail: "Chiffrement en masse\nFichiers touchés :\n/home/u/a\n/home/u/b", status: "Bloquée", files: 2, threats: 1 }),
  event({ id: 7, etype: "Actions", title: "Fichier restauré", detail: "Un fichier a été restauré depuis la quarantaine.", status: "Terminé" }),
  event({ id: 6, etype: "Mises à jour", title: "Signatures", detail: "Base interne", status: "" }),
  event({ id: 5, etype: "Étrange", title: "Autre chose", detail: "", status: "Terminé", files: 0, threats: 0, duration_ms: 0 }),
  event({ id: 4, etype: "Analyses", title: "Analyse terminée", detail: "3 fichiers", status: "Réussi", files: 3, threats: 0, duration_ms: 59400 }),
  event({ id: 3, etype: "Analyses", title: "Analyse terminée", detail: "4 fichiers", status: "Réussi", files: 4, threats: 0, duration_ms: 59500 }),
];

const SUMMARY = { events: EVENTS, scans: 3, threats: 4, bytes_scanned: 1e9, total_ms: 3570000 };

// The dashboard, shown first, reads the history too: its call comes first
// and gets the first answer of a list.
async function openHistory(answers = {}) {
  page = await session.open({ storage: { talvo_tour_seen: "1" }, answers });
  await page.untilCalled("get_history");
  await page.page.locator(".nav-entry", { hasText: "Historique" }).click();
  await page.page.locator(".history-page").waitFor();
  await page.untilCalled("get_history", 2);
  return page;
}

function pageLoads() {
  return page.callsNamed("get_history").then((calls) => calls.length - 1);
}

function texts(selector) {
  return page.page.locator(selector).allInnerTexts();
}

async function untilEvents(count) {
  await page.until(async () => (await page.count(".timeline-event")) === count, `${count} event(s)`);
}

async function untilState(title) {
  await page.until(async () => (await texts(".list-state-title")).join() === title, title);
}

function shownTitles() {
  return texts(".event-title");
}

describe("time line", () => {
  it("says it is loading until get_history answers", async () => {
    await openHistory({ get_history: { hold: true } });
    // The blocked threats come from get_dashboard, which has answered.
    await page.until(async () => (await texts(".figure-value"))[1] === "0", "the blocked threats");
    assert.deepEqual(await texts(".figure-value"), ["…", "0", "…", "…"]);
    assert.equal(await page.text(".list-state-title"), "Chargement de l’historique…");
    assert.equal(await page.page.getByText("Aucun événement trouvé").count(), 0);
    await page.screenshot("history-loading");
  });

  it("shows the events, newest first, with their items", async () => {
    await openHistory({
      get_history: { value: SUMMARY },
      get_dashboard: { value: { ...DASHBOARD_ANSWER, threats_blocked: 2, threats_unhandled: 1 } },
    });
    await untilEvents(8);
    assert.deepEqual(await shownTitles(), EVENTS.map((one) => one.title));
    // The history's own sum (4) counts each scan's threats and each file's
    // event again: the card shows the one count of blocked threats.
    await page.until(async () => (await texts(".figure-value"))[1] === "2", "the blocked threats");
    assert.deepEqual(await texts(".figure-value"), ["3", "2", "1,0 Go", "1h 0m"]);
    assert.deepEqual(await texts(".figure-note"), ["1 non traitée"]);
    assert.deepEqual(await texts(".figure-label"), [
      "Analyses effectuées",
      "Menaces bloquées",
      "Données scannées",
      "Temps total d'analyse",
    ]);
    const colours = await page.page
      .locator(".figure-value")
      .evaluateAll((all) => all.map((value) => getComputedStyle(value).color));
    assert.deepEqual(colours, ["rgb(255, 255, 255)", "rgb(244, 63, 94)", "rgb(52, 211, 153)", "rgb(245, 158, 11)"]);
    const items = await page.page
      .locator(".event-items")
      .evaluateAll((all) => all.map((line) => [...line.children].map((item) => item.textContent)));
    assert.deepEqual(items, [
      ["Menaces détectées", `📁 12${NNBSP}480 fichiers`, "⚠️ 2 menaces", "⏱️ 1m 12s"],
      ["Bloquée", "⚠️ 1 menace"],
      ["Bloquée", "📁 2 fichiers", "⚠️ 1 menace"],
      ["Terminé"],
      [],
      ["Terminé", "📁 0 fichier"],
      ["Réussi", "📁 3 fichiers", "⏱️ 59s"],
      ["Réussi", "📁 4 fichiers", "⏱️ 1m 0s"],
    ]);
    const dates = await texts(".event-date");
    assert.equal(dates[0], "12/03/2025 09:07");
    assert.ok(dates.slice(1).every((date) => date === "—"));
    assert.deepEqual(await texts(".event-marker"), ["🔍", "🦠", "🛡️", "⚡", "🔄", "•", "🔍", "🔍"]);
    const markers = await page.page
      .locator(".timeline-event")
      .evaluateAll((all) => all.map((one) => one.style.getPropertyValue("--c")));
    assert.deepEqual(markers, ["#3B82F6", "#F43F5E", "#8B5CF6", "#F59E0B", "#22D3EE", "#8595B3", "#3B82F6", "#3B82F6"]);
    assert.equal(
      await page.page.locator(".event-detail").nth(2).innerText(),
      "Chiffrement en masse\nFichiers touchés :\n/home/u/a\n/home/u/b",
    );
    assert.equal(await page.page.locator(".event-detail").nth(1).innerText(), `EICAR mis en quarantaine (/home/u/${HOSTILE})`);
    assert.equal(await page.count(".history-page img, .history-page b"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
    await page.screenshot("history-normal");
  });

  it("shows an empty history as empty, not sample events", async () => {
    await openHistory({ get_history: { value: EMPTY_HISTORY } });
    await untilState("Aucun événement enregistré");
    assert.equal(await page.text(".list-state-text"), "Les analyses, menaces et actions de TALVO apparaîtront ici.");
    assert.deepEqual(await texts(".figure-value"), ["0", "0", "0 octet", "0m"]);
    assert.equal(await page.count(".timeline-event"), 0);
    assert.equal(await page.page.getByText("Analyse rapide terminée").count(), 0);
    await page.screenshot("history-empty");
  });

  it("shows a failed load, not sample events", async () => {
    await openHistory({ get_history: { error: `Historique illisible ${HOSTILE}` } });
    await untilState("Impossible de lire l’historique");
    assert.equal(await page.text(".list-state-text"), `Historique illisible ${HOSTILE}`);
    assert.deepEqual(await texts(".figure-value"), ["—", "0", "—", "—"]);
    assert.equal(await page.count(".timeline-event"), 0);
    assert.equal(await page.count(".history-page img, .history-page b"), 0);
    assert.deepEqual(await page.sounds(), []);
    await page.screenshot("history-failure");
  });

  it("has no export button", async () => {
    await openHistory({ get_history: { value: SUMMARY } });
    await untilEvents(8);
    assert.deepEqual(await texts(".tool-bar button"), ["🗑️ Effacer"]);
    assert.equal(await page.page.locator(".search-field").getAttribute("placeholder"), "Rechercher…");
  });
});

describe("search and filter", () => {
  it("offers every kind", async () => {
    await openHistory({ get_history: { value: SUMMARY } });
    assert.deepEqual(await texts(".filter-list option"), [
      "Tous les types",
      "🔍 Analyses",
      "🦠 Menaces",
      "🔄 Mises à jour",
      "⚙️ Actions",
      "🛡️ Protection",
    ]);
  });

  const cases = [
    { name: "exact kind", kind: "Actions", text: "", shown: ["Fichier restauré"] },
    { name: "kind with a search", kind: "Analyses", text: "COMPLÈTE", shown: ["Analyse complète terminée"] },
    { name: "a word of the detail only", kind: "Tous", text: "depuis la quarantaine", shown: ["Fichier restauré"] },
    { name: "the status, which is not searched", kind: "Tous", text: "Réussi", shown: [] },
    { name: "an unknown kind under all", kind: "Tous", text: "autre", shown: ["Autre chose"] },
  ];
  for (const { name, kind, text, shown } of cases) {
    it(`finds ${name}`, async () => {
      await openHistory({ get_history: { value: SUMMARY } });
      await untilEvents(8);
      await page.page.locator(".search-field").fill(text);
      await page.page.locator(".filter-list").selectOption(kind);
      await untilEvents(shown.length);
      assert.deepEqual(await shownTitles(), shown);
      assert.equal(await page.text(".figure-value >> nth=0"), "3");
      if (shown.length === 0) {
        assert.equal(await page.text(".list-state-title"), "Aucun événement trouvé");
        assert.equal(await page.text(".list-state-text"), "Essayez de modifier vos filtres de recherche.");
      }
    });
  }
});

describe("emptying", () => {
  it('"🗑️ Effacer" plays its warning, clears and shows the empty history', async () => {
    await openHistory({ get_history: [{ value: EMPTY_HISTORY }, { value: SUMMARY }, { value: EMPTY_HISTORY }], history_clear: { hold: true } });
    await untilEvents(8);
    await page.page.getByText("🗑️ Effacer").click();
    await page.untilCalled("history_clear");
    assert.deepEqual(await page.untilSounds(1), [{ name: "warning", volume: 0.4 }]);
    await page.release(await page.lastIndexOf("history_clear"), { value: null });
    await untilState("Aucun événement enregistré");
    assert.deepEqual(await texts(".figure-value"), ["0", "0", "0 octet", "0m"]);
    assert.equal(await pageLoads(), 2);
  });

  it('a failed "🗑️ Effacer" keeps the events and totals and tells why', async () => {
    await openHistory({ get_history: { value: SUMMARY }, history_clear: { error: "Écriture refusée" } });
    await untilEvents(8);
    await page.page.getByText("🗑️ Effacer").click();
    await page.page.locator(".action-failure").waitFor();
    assert.equal(await page.text(".action-failure"), "⛔ Écriture refusée");
    assert.equal(await page.count(".timeline-event"), 8);
    assert.deepEqual(await texts(".figure-value"), ["3", "0", "1,0 Go", "1h 0m"]);
    assert.equal(await pageLoads(), 1);
    assert.deepEqual(await page.sounds(), [{ name: "warning", volume: 0.4 }]);
  });
});

// The dashboard: the protection state and score from get_dashboard, the week
// from get_history, and what the page shows before and without them.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { DASHBOARD_ANSWER, EMPTY_HISTORY, START_TIME, browserForFile } from "./kit/browser.mjs";

const NNBSP = "\u202F";
const HOSTILE = '<img src=x onerror="window.__ran=1"><b>gras</b>';
const ADVICE = "Effectuez un scan complet pour vérifier l'intégrité de votre système.";

const session = browserForFile();
let page;

function stats(fields = {}) {
  return { ...DASHBOARD_ANSWER, ...fields };
}

// Unix seconds `back` local days before the test's start day, at that hour.
function daysAgo(back, hour) {
  const day = new Date(START_TIME);
  return new Date(day.getFullYear(), day.getMonth(), day.getDate() - back, hour).getTime() / 1000;
}

function event(etype, date_epoch, fields = {}) {
  return { id: 1, etype, title: "t", detail: "d", status: "", date_epoch, files: null, threats: null, duration_ms: null, bytes: null, ...fields };
}

const WEEK = {
  ...EMPTY_HISTORY,
  events: [
    event("Analyses", daysAgo(0, 8), { threats: 1 }),
    event("Menaces", daysAgo(0, 8), { threats: 1 }),
    event("Analyses", daysAgo(0, 7)),
    event("Analyses", daysAgo(0, 6)),
    event("Actions", daysAgo(1, 9)),
    event("Analyses", daysAgo(1, 9)),
    event("Protection", daysAgo(3, 22), { threats: 1 }),
    event("Analyses", daysAgo(6, 0)),
    event("Analyses", daysAgo(7, 23)),
  ],
};

// The shell's suggestion cards read get_dashboard too, after check_updates:
// held here, so that every get_dashboard call seen is the page's own.
async function openDashboard(answers = {}, options = {}) {
  page = await session.open({
    storage: { talvo_tour_seen: "1" },
    answers: { check_updates: { never: true }, ...answers },
    ...options,
  });
  await page.page.locator(".dashboard-page").waitFor();
  return page;
}

// Under the fake clock: lets the answers land and the ring settle.
async function settle() {
  await page.page.clock.runFor(1500);
}

// The lower half of the page: modules and quick scans.
async function lowerScreenshot(name) {
  await page.page.locator(".dashboard-page").evaluate((column) => {
    column.scrollTop = column.scrollHeight;
  });
  await page.screenshot(name);
}

function texts(selector) {
  return page.page.locator(selector).allInnerTexts();
}

function ring() {
  return page.page.locator(".score-ring").evaluate((element) => ({
    text: element.querySelector(".score-ring-value").textContent,
    colour: element.style.getPropertyValue("--ring"),
    shown: element.dataset.value === "" ? null : Number(element.dataset.value),
    arc: element.querySelectorAll(".score-ring-arc").length,
  }));
}

function figureColours() {
  return page.page
    .locator(".figure-value")
    .evaluateAll((all) => all.map((element) => getComputedStyle(element).color));
}

describe("honest states", () => {
  it("says it is checking until get_dashboard answers", async () => {
    await openDashboard({ get_dashboard: { hold: true }, get_history: { hold: true } }, { clock: true });
    await page.untilCalled("get_history");
    const order = (await page.calls()).map((call) => call.cmd).filter((name) => name === "get_dashboard" || name === "get_history");
    assert.deepEqual(order, ["get_dashboard", "get_history"]);
    await settle();
    assert.equal(await page.text(".state-pill"), "VÉRIFICATION…");
    assert.equal(await page.text(".protection-title"), "Vérification de la protection…");
    assert.deepEqual(await ring(), { text: "…", colour: "#8595B3", shown: null, arc: 0 });
    assert.deepEqual(await texts(".figure-value"), ["…", "…", "…", "…"]);
    assert.deepEqual(await texts(".module-badge"), ["…", "…", "Sans objet sous Linux", "…"]);
    assert.equal(await page.text(".chart-state"), "Chargement de l’historique…");
    assert.equal(await page.text(".recommendation-text >> nth=0"), ADVICE);
    const shown = await page.text(".dashboard-page");
    for (const claim of ["Vous êtes protégé", "PROTECTION ACTIVE", "100%", "28", "Actif"]) {
      assert.ok(!shown.includes(claim), claim);
    }
    await page.screenshot("dashboard-loading");
  });

  it("shows the failure, not a protected state, when the calls fail", async () => {
    await openDashboard(
      { get_dashboard: { error: `échec ${HOSTILE}` }, get_history: { error: "historique illisible" } },
      { clock: true },
    );
    await settle();
    assert.equal(await page.page.locator(".protection-banner").getAttribute("data-state"), "unknown");
    assert.equal(await page.text(".state-pill"), "ÉTAT INCONNU");
    assert.equal(await page.text(".protection-title"), "État de la protection indisponible");
    assert.equal(await page.text(".protection-sentence"), `⛔ échec ${HOSTILE}`);
    assert.deepEqual(await ring(), { text: "—", colour: "#8595B3", shown: null, arc: 0 });
    assert.deepEqual(await texts(".figure-value"), ["—", "—", "—", "—"]);
    assert.deepEqual(await texts(".module-badge"), ["Inconnu", "Inconnu", "Sans objet sous Linux", "Inconnu"]);
    assert.equal(await page.text(".chart-state"), "⛔ historique illisible");
    assert.equal(await page.count(".dashboard-page img, .dashboard-page b"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
    assert.deepEqual(await page.sounds(), []);
    await page.screenshot("dashboard-failure");
    await lowerScreenshot("dashboard-failure-modules");
  });

  it("shows a machine never scanned with an empty history", async () => {
    await openDashboard(
      { get_dashboard: { value: stats({ score: 88, files_scanned: 0, last_scan_label: "Jamais" }) } },
      { clock: true },
    );
    await settle();
    assert.equal((await ring()).text, "88%");
    assert.deepEqual(await texts(".figure-value"), ["0", "0", "Active", "12 règles"]);
    assert.equal(await page.text(".recommendation-text >> nth=0"), `Dernière analyse : Jamais. ${ADVICE}`);
    const chart = page.page.locator(".week-chart");
    assert.equal(await chart.getAttribute("data-scans"), "0,0,0,0,0,0,0");
    assert.equal(await chart.getAttribute("data-threats"), "0,0,0,0,0,0,0");
    const heights = await page.page.locator(".chart-series.scans circle").evaluateAll((all) => all.map((dot) => dot.getAttribute("cy")));
    assert.deepEqual(heights, ["130", "130", "130", "130", "130", "130", "130"]);
    await page.screenshot("dashboard-empty");
  });

  it("keeps an unknown field unknown", async () => {
    await openDashboard({ get_dashboard: { value: { score: 70 } } }, { clock: true });
    await settle();
    assert.equal((await ring()).text, "70%");
    assert.equal(await page.text(".state-pill"), "ÉTAT INCONNU");
    assert.equal(await page.text(".protection-sentence"), "Le programme n’a pas indiqué l’état de la protection en temps réel.");
    assert.deepEqual(await texts(".figure-value"), ["—", "—", "—", "—"]);
    assert.equal(await page.text(".recommendation-text >> nth=0"), ADVICE);
  });
});

describe("the answer", () => {
  it("shows the protection, the figures and the week", async () => {
    await openDashboard(
      {
        get_dashboard: { value: stats({ score: 92, files_scanned: 1234567, threats_blocked: 3, last_scan_label: "Il y a 2 h", db_status: "Périmée" }) },
        get_history: { value: WEEK },
      },
      { clock: true },
    );
    await settle();
    assert.equal(await page.text(".state-pill"), "PROTECTION ACTIVE");
    assert.equal(await page.text(".state-emblem"), "🛡️");
    assert.equal(await page.text(".protection-title"), "Vous êtes protégé");
    assert.equal(await page.text(".protection-sentence"), "La protection en temps réel est active. Aucune action requise.");
    assert.deepEqual(await ring(), { text: "92%", colour: "#34D399", shown: 92, arc: 1 });
    assert.equal(await page.text(".score-ring-caption"), "SÉCURITÉ");
    // The signature base is what the engine has, whatever db_status says.
    assert.deepEqual(await texts(".figure-value"), [`1${NNBSP}234${NNBSP}567`, "3", "Active", "12 règles"]);
    const intlForm = await page.page.evaluate(() => new Intl.NumberFormat("fr-FR").format(1234567));
    assert.equal(await page.text(".figure-value >> nth=0"), intlForm);
    assert.deepEqual(await texts(".figure-label"), [
      "Fichiers scannés",
      "Menaces bloquées",
      "Protection temps réel",
      "Règles intégrées",
    ]);
    assert.deepEqual(await figureColours(), [
      "rgb(255, 255, 255)",
      "rgb(244, 63, 94)",
      "rgb(52, 211, 153)",
      "rgb(103, 232, 249)",
    ]);
    assert.equal(await page.text(".figure-card:nth-child(3) .figure-icon"), "✅");
    assert.equal(
      await page.text(".recommendation-text >> nth=0"),
      `Dernière analyse : Il y a 2 h. ${ADVICE}`,
    );
    assert.deepEqual(await texts(".module-badge"), ["Actif", "Actif", "Sans objet sous Linux", "Actif"]);
    assert.equal(
      await page.text(".module-card:nth-child(3) .module-description"),
      "Linux n’a pas de registre : sa configuration est faite de fichiers.",
    );
    // "Actif" is green, also on the red ransomware card.
    const badgeColours = await page.page
      .locator(".module-badge")
      .evaluateAll((all) => all.map((badge) => getComputedStyle(badge).color));
    assert.deepEqual(badgeColours, ["rgb(16, 185, 129)", "rgb(16, 185, 129)", "rgb(133, 149, 179)", "rgb(16, 185, 129)"]);

    const chart = page.page.locator(".week-chart");
    assert.equal(await chart.getAttribute("data-scans"), "1,0,0,0,0,1,3");
    assert.equal(await chart.getAttribute("data-threats"), "0,0,0,1,0,0,1");
    const dots = await page.page
      .locator(".chart-series.scans circle")
      .evaluateAll((all) => all.map((dot) => [Number(dot.getAttribute("cx")), Number(dot.getAttribute("cy"))]));
    assert.deepEqual(dots.map(([x]) => Math.round(x)), [0, 107, 213, 320, 427, 533, 640]);
    assert.deepEqual(dots.map(([, y]) => Math.round(y * 100) / 100), [86.67, 130, 130, 130, 130, 86.67, 0]);
    assert.equal(await page.count(".chart-series.threats circle"), 0);
    assert.deepEqual(await page.page.locator(".chart-day").allTextContents(), ["J-6", "J-5", "J-4", "J-3", "J-2", "Hier", "Auj."]);
    const anchors = await page.page.locator(".chart-day").evaluateAll((all) => all.map((label) => label.getAttribute("text-anchor")));
    assert.deepEqual(anchors, ["start", "middle", "middle", "middle", "middle", "middle", "end"]);
    const grid = await page.page.locator(".week-chart line").evaluateAll((all) => all.map((line) => line.getAttribute("y1")));
    assert.deepEqual(grid, ["32.5", "65", "97.5", "130"]);
    await page.screenshot("dashboard-normal");
    await lowerScreenshot("dashboard-normal-modules");
  });

  it("shows real-time protection switched off", async () => {
    await openDashboard({ get_dashboard: { value: stats({ score: 53, realtime_active: false, threats_blocked: 1 }) } }, { clock: true });
    await settle();
    assert.equal(await page.text(".state-emblem"), "⚠️");
    assert.equal(await page.text(".state-pill"), "PROTECTION INACTIVE");
    assert.equal(await page.text(".protection-title"), "Action requise");
    assert.equal(
      await page.page.locator(".protection-title").evaluate((title) => getComputedStyle(title).color),
      "rgb(245, 158, 11)",
    );
    assert.equal(
      await page.text(".protection-sentence"),
      "La protection en temps réel est désactivée. Votre système est vulnérable.",
    );
    assert.equal(await page.text(".figure-card:nth-child(3) .figure-icon"), "🔒");
    assert.equal(await page.text(".figure-card:nth-child(3) .figure-value"), "Inactive");
    const colours = await figureColours();
    assert.equal(colours[1], "rgb(244, 63, 94)");
    assert.equal(colours[2], "rgb(244, 63, 94)");
    assert.deepEqual(await texts(".module-badge"), ["Inactif", "Inactif", "Sans objet sous Linux", "Actif"]);
    assert.equal((await ring()).colour, "#F59E0B");
    await page.screenshot("dashboard-inactive");
  });

  for (const [running, badge] of [
    [true, "Actif"],
    [false, "Inactif"],
  ]) {
    it(`says "${badge}" for USB when the drive watcher is said to run: ${running}`, async () => {
      await openDashboard({ get_dashboard: { value: stats({ drive_watch_active: running }) } });
      await page.until(async () => (await texts(".module-badge"))[3] === badge, badge);
    });
  }

  it("tells the threats scans could not put into quarantine apart", async () => {
    await openDashboard({ get_dashboard: { value: stats({ threats_blocked: 2, threats_unhandled: 1 }) } });
    await page.until(async () => (await texts(".figure-value"))[1] === "2", "the count");
    assert.deepEqual(await texts(".figure-note"), ["1 non traitée"]);
  });

  it("says the rules are not compiled, in the alarm colour", async () => {
    await openDashboard({ get_dashboard: { value: stats({ rules_compiled: false }) } });
    await page.until(async () => (await texts(".figure-value"))[3] === "Non compilée", "the base");
    assert.equal((await figureColours())[3], "rgb(244, 63, 94)");
    assert.deepEqual(await texts(".figure-note"), ["Les analyses ne peuvent pas tourner."]);
  });

  // The figures follow a scan's end and a block by real-time protection.
  for (const event of ["scan_done", "threat_notice"]) {
    it(`reads its figures again on ${event}`, async () => {
      await openDashboard({
        get_dashboard: [{ value: stats({ threats_blocked: 0 }) }, { value: stats({ threats_blocked: 1 }) }],
      });
      await page.until(async () => (await texts(".figure-value"))[1] === "0", "the first count");
      await page.emit(event, event === "scan_done" ? { files: 1, threats: 1, label: "Analyse" } : { kind: "threat", title: "t", body: "b" });
      await page.until(async () => (await texts(".figure-value"))[1] === "1", "the new count");
      assert.equal((await page.callsNamed("get_history")).length, 2);
    });
  }

  it("shows the last-scan label and texts as text", async () => {
    await openDashboard({ get_dashboard: { value: stats({ last_scan_label: HOSTILE }) } });
    await page.until(
      async () => (await page.text(".recommendation-text >> nth=0")) === `Dernière analyse : ${HOSTILE}. ${ADVICE}`,
      "the label",
    );
    assert.equal(await page.count(".dashboard-page img, .dashboard-page b"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
  });
});

describe("score ring", () => {
  it("climbs from 0, turning amber then settling at the answered score", async () => {
    await openDashboard({ get_dashboard: { hold: true } }, { clock: true });
    await page.untilCalled("get_dashboard");
    await page.release(await page.lastIndexOf("get_dashboard"), { value: stats({ score: 65 }) });
    await page.page.clock.runFor(100);
    const early = await ring();
    assert.ok(early.shown < 50, `early ${early.shown}`);
    assert.equal(early.colour, "#F43F5E");
    await page.page.clock.runFor(600);
    const middle = await ring();
    assert.ok(middle.shown >= 50 && middle.shown < 65, `middle ${middle.shown}`);
    assert.equal(middle.colour, "#F59E0B");
    await page.page.clock.runFor(800);
    assert.deepEqual(await ring(), { text: "65%", colour: "#F59E0B", shown: 65, arc: 1 });
  });

  const endings = [
    { score: 80, colour: "#34D399" },
    { score: 79, colour: "#F59E0B" },
    { score: 50, colour: "#F59E0B" },
    { score: 49, colour: "#F43F5E" },
  ];
  for (const { score, colour } of endings) {
    it(`settles ${colour} at ${score}`, async () => {
      await openDashboard({ get_dashboard: { value: stats({ score }) } }, { clock: true });
      await settle();
      assert.deepEqual(await ring(), { text: `${score}%`, colour, shown: score, arc: 1 });
    });
  }

  it("asks again at each visit and replays from 0", async () => {
    await openDashboard({ get_dashboard: { value: stats({ score: 92 }) } }, { clock: true });
    await settle();
    assert.equal((await ring()).text, "92%");
    await page.page.locator(".nav-entry", { hasText: "Historique" }).click();
    await page.page.locator(".history-page").waitFor();
    await page.page.locator(".nav-entry", { hasText: "Tableau de bord" }).click();
    await page.page.locator(".dashboard-page").waitFor();
    await page.tick();
    await page.untilCalled("get_dashboard", 2);
    await page.page.clock.runFor(50);
    const replay = await ring();
    assert.ok(replay.shown !== null && replay.shown < 50, `replay ${replay.shown}`);
    await settle();
    assert.equal((await ring()).text, "92%");
  });

  it("drops an answer that comes after the page was left", async () => {
    await openDashboard({ get_dashboard: { hold: true } }, { clock: true });
    await page.untilCalled("get_dashboard");
    const first = await page.lastIndexOf("get_dashboard");
    await page.page.locator(".nav-entry", { hasText: "Quarantaine" }).click();
    await page.page.locator(".nav-entry", { hasText: "Tableau de bord" }).click();
    await page.tick();
    await page.untilCalled("get_dashboard", 2);
    const second = await page.lastIndexOf("get_dashboard");
    await page.release(first, { value: stats({ score: 45, realtime_active: false }) });
    await settle();
    assert.equal(await page.page.locator(".protection-banner").getAttribute("data-state"), "loading");
    assert.equal((await ring()).text, "…");
    await page.release(second, { value: stats({ score: 92 }) });
    await settle();
    assert.equal(await page.page.locator(".protection-banner").getAttribute("data-state"), "active");
    assert.equal((await ring()).text, "92%");
  });
});

describe("scans from the dashboard", () => {
  it('"Lancer un scan" opens the scanner without starting a scan', async () => {
    await openDashboard();
    await page.page.getByText("Lancer un scan").click();
    await page.page.locator(".scanner-page").waitFor();
    await page.untilCalled("list_usb");
    const started = (await page.calls()).filter((call) => /^scan_|^dialog:/.test(call.cmd ?? call.op));
    assert.deepEqual(started, []);
  });

  const tiles = [
    { title: "Scan Rapide", sub: "Zones critiques", call: "scan_quick", args: {} },
    { title: "Scan Complet", sub: "Tout le système", call: "scan_full", args: {} },
    { title: "Scanner Fichier", sub: "Cible précise", call: "dialog:open", args: { title: "Choisir un fichier à analyser", directory: false, multiple: false } },
    { title: "Scanner Dossier", sub: "Répertoire complet", call: "dialog:open", args: { title: "Choisir un dossier à analyser", directory: true, multiple: false } },
  ];
  for (const { title, sub, call, args } of tiles) {
    it(`"${title}" opens the scanner and starts its scan`, async () => {
      await openDashboard({ scan_quick: { hold: true }, scan_full: { hold: true }, "dialog:open": { value: null } });
      const tile = page.page.locator(".quick-tile", { hasText: title });
      assert.equal(await tile.locator(".quick-sub").innerText(), sub);
      await tile.click();
      const [made] = await page.untilCalled(call);
      assert.deepEqual(made.args, args);
      assert.equal(await page.text(".nav-entry.selected .nav-label"), "Scanner");
      assert.equal(await page.count(".scanner-page"), 1);
    });
  }
});

// What every page owes the user at the smallest window and scrolled: dialogs
// inside the window, one count of blocked threats, suggestion cards that
// leave once their reason is gone and never cover a control, text large and
// bright enough to read, and a threat blocked while the window is shown told
// on the page.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { DEFAULT_RECORD } from "../../dist/src/settings/settings_record.js";
import { DASHBOARD_ANSWER, EMPTY_HISTORY, REALTIME_ANSWER, browserForFile } from "./kit/browser.mjs";

const SMALL = { width: 1080, height: 700 };
const LARGE = { width: 1600, height: 1000 };

const session = browserForFile();
let page;

// A history whose own threat sum (4) counts the scan's two threats and each
// file's event again; two threats went into quarantine, one more stayed.
const HISTORY = {
  events: [
    { id: 3, etype: "Analyses", title: "Analyse terminée", detail: "9 fichiers analysés · 2 menace(s)", status: "Menaces détectées", date_epoch: 0, files: 9, threats: 2, duration_ms: 800, bytes: 400 },
    { id: 2, etype: "Menaces", title: "Menace bloquée", detail: "EICAR mis en quarantaine (/home/u/a.com)", status: "Bloquée", date_epoch: 0, files: null, threats: 1, duration_ms: null, bytes: null },
    { id: 1, etype: "Menaces", title: "Menace bloquée", detail: "EICAR mis en quarantaine (/home/u/b.com)", status: "Bloquée", date_epoch: 0, files: null, threats: 1, duration_ms: null, bytes: null },
  ],
  scans: 1,
  threats: 4,
  bytes_scanned: 400,
  total_ms: 800,
};

const QUIET = {
  check_updates: { value: { available: false, status: "offline", message: "" } },
  system_snapshot: { value: { processes: [] } },
  list_startup: { value: [] },
  list_services: { value: [] },
  get_quarantine: { value: { entries: [], count: 0, used_bytes: 0 } },
  get_history: { value: EMPTY_HISTORY },
  firewall_status: { value: { domain: true, private: true, public: true, all_on: true } },
  web_status: { value: { enabled: false } },
  get_connections: { value: [] },
  get_settings: { error: "non lu ici" },
  get_autostart: { value: false },
  "app:version": { value: "1.0.7" },
  "event:emit": { value: null },
  notify_if_hidden: { value: null },
  log_action: { value: null },
  clean_files: { value: { files_deleted: 1, dirs_deleted: 0, bytes_freed: 1000000, locked: 0, scheduled_reboot: 0, elevated: false } },
  gpu_info: { value: [] },
  running_services: { value: 3 },
  system_repair: { value: "Aucune altération." },
};

// Every page but the settings', by sidebar label and root.
const PAGES = [
  ["Tableau de bord", ".dashboard-page"],
  ["Protection", ".protection-page"],
  ["Quarantaine", ".quarantine-page"],
  ["Historique", ".history-page"],
  ["Optimisation", ".optimisation-page"],
  ["Scanner", ".scanner-page"],
];

async function open(options = {}) {
  page = await session.open({
    storage: { talvo_tour_seen: "1" },
    ...options,
    answers: { ...QUIET, ...(options.answers ?? {}) },
  });
  await page.page.locator(".dashboard-page").waitFor();
  return page;
}

async function openPage(label, selector) {
  await page.page.locator(".nav-entry", { hasText: label }).click();
  await page.page.locator(selector).waitFor();
}

function texts(selector) {
  return page.page.locator(selector).allInnerTexts();
}

// The box of the selector's element, and whether it lies inside the window.
async function insideTheWindow(selector) {
  return page.page.locator(selector).evaluate((element) => {
    const box = element.getBoundingClientRect();
    return {
      inside: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
      box: [Math.round(box.left), Math.round(box.top), Math.round(box.right), Math.round(box.bottom)],
      window: [innerWidth, innerHeight],
    };
  });
}

async function scrollToBottom(selector) {
  await page.page.locator(selector).evaluate((column) => {
    column.scrollTop = column.scrollHeight;
  });
}

describe("dialogs", () => {
  // The page keeps the transform of its entry animation: animations stay on.
  it("open inside the window at 1080×700 with the page scrolled to the bottom", async () => {
    await open({ size: SMALL, animations: true });
    await openPage("Optimisation", ".optimisation-page");
    // Its entry animation ends where the page stays; spinners never end.
    await page.page.locator(".optimisation-page").evaluate((column) =>
      Promise.all(
        column
          .getAnimations({ subtree: true })
          .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity)
          .map((animation) => animation.finished),
      ),
    );
    const dialogs = [];
    await scrollToBottom(".optimisation-page");
    await page.page.locator(".optim-launch").click();
    dialogs.push(["confirmation", await insideTheWindow(".confirm-panel")]);
    await page.screenshot("trusted-confirm-small");
    await page.page.locator(".confirm-launch").click();
    await page.page.locator(".report-panel").waitFor();
    dialogs.push(["report", await insideTheWindow(".report-panel")]);
    await page.page.locator(".report-done").click();
    for (const tool of ["Analyser", "Vérifier le système", "Diagnostic complet"]) {
      await scrollToBottom(".optimisation-page");
      await page.page.locator(".tool-button", { hasText: tool }).click();
      await page.page.locator(".report-panel").waitFor();
      dialogs.push([tool, await insideTheWindow(".report-panel")]);
      await page.page.locator(".report-close").click();
    }
    for (const [name, where] of dialogs) assert.ok(where.inside, `${name}: ${JSON.stringify(where)}`);
  });

  it("ask to empty the quarantine inside the window with the settings page scrolled", async () => {
    await open({ size: SMALL, animations: true, answers: { get_settings: { value: DEFAULT_RECORD } } });
    await openPage("Paramètres", ".settings-page");
    // Its entry animation over, the page keeps the animation's transform.
    await page.page
      .locator(".settings-page")
      .evaluate((column) => Promise.all(column.getAnimations().map((run) => run.finished)));
    await page.page.getByText("🗑️ Vider la quarantaine").click();
    const dialog = page.page.getByRole("dialog", { name: "Vider la quarantaine" });
    await dialog.waitFor();
    assert.ok(await page.page.locator(".settings-page").evaluate((column) => column.scrollTop > 0), "scrolled");
    const where = await insideTheWindow("[role=dialog]");
    assert.ok(where.inside, JSON.stringify(where));
  });
});

describe("one count of blocked threats", () => {
  it("reads the same on the dashboard, the history card and the protection page", async () => {
    await open({
      answers: {
        get_history: { value: HISTORY },
        get_dashboard: { value: { ...DASHBOARD_ANSWER, threats_blocked: 2, threats_unhandled: 1 } },
        // Real-time protection's own counter of this run says something else.
        realtime_status: { value: { ...REALTIME_ANSWER, threats_caught: 1 } },
      },
    });
    await page.until(async () => (await texts(".figure-value"))[1] === "2", "the dashboard's count");
    const counts = { dashboard: (await texts(".figure-value"))[1] };
    await openPage("Historique", ".history-page");
    await page.until(async () => (await page.count(".timeline-event")) === 3, "the events");
    counts.history = (await texts(".figure-value"))[1];
    await openPage("Protection", ".protection-page");
    await page.page.locator(".realtime-blocked").waitFor();
    counts.protection = await page.text(".realtime-blocked .mono");
    assert.deepEqual(counts, { dashboard: "2", history: "2", protection: "2" });
    assert.equal(await page.text(".realtime-blocked"), "🛡️ 2 menaces interceptées au total · 1 non traitée");
    // The text is the protection page's own; the figure stays the one count.
    assert.ok(!(await page.text(".protection-page")).includes("1 menace interceptée"));
  });
});

const CONTROLS = ".page button, .page input, .page select, .page [role=switch]";

// Cards, toasts and the page's controls at the smallest window size: the
// controls a card covers, by name and by their place among the page's.
async function overlaps() {
  return page.page.evaluate((controls) => {
    const cut = (a, b) => ({
      left: Math.max(a.left, b.left),
      top: Math.max(a.top, b.top),
      right: Math.min(a.right, b.right),
      bottom: Math.min(a.bottom, b.bottom),
    });
    const empty = (box) => box.right <= box.left || box.bottom <= box.top;
    const cards = [...document.querySelectorAll(".toast-card")].map((card) => card.getBoundingClientRect());
    const column = document.querySelector(".page").getBoundingClientRect();
    const found = [];
    const places = [];
    [...document.querySelectorAll(controls)].forEach((control, place) => {
      const seen = cut(control.getBoundingClientRect(), column);
      if (empty(seen)) return;
      if (cards.some((card) => !empty(cut(seen, card)))) {
        found.push(control.textContent.trim() || control.className);
        places.push(place);
      }
    });
    return { cards: cards.length, found, places };
  }, CONTROLS);
}

async function columnHeight() {
  return page.page.locator(".page").evaluate((column) => Math.round(column.getBoundingClientRect().height));
}

async function overlapsScrolledTo(selector, where) {
  await page.page.locator(selector).evaluate((column, at) => {
    const room = column.scrollHeight - column.clientHeight;
    column.scrollTop = at === "top" ? 0 : at === "middle" ? room / 2 : room;
  }, where);
  return overlaps();
}

// The covered controls that a toast still covers once each is scrolled into
// view, as moving the focus to it does.
async function stillCoveredOnceScrolledTo(seen) {
  const covered = [];
  for (const [at, place] of seen.places.entries()) {
    await page.page.evaluate(
      ([controls, index]) => document.querySelectorAll(controls)[index].scrollIntoView({ block: "nearest" }),
      [CONTROLS, place],
    );
    if ((await overlaps()).places.includes(place)) covered.push(seen.found[at]);
  }
  return covered;
}

const GREEDY = { value: { processes: [{ name: "firefox-esr", mem_mb: 2048, cpu: 3 }] } };
const UPDATE = { value: { available: true, status: "update_available", message: "Version 1.0.9 disponible." } };
const NEVER_SCANNED = { value: { ...DASHBOARD_ANSWER, last_scan_label: "Jamais" } };
const JUST_SCANNED = { value: { ...DASHBOARD_ANSWER, last_scan_label: "À l’instant" } };

describe("suggestion cards", () => {
  it("leave when a scan ends and their reason is gone, and when the window is back in front", async () => {
    await open({
      clock: true,
      answers: {
        check_updates: [UPDATE, { value: { available: false } }],
        system_snapshot: GREEDY,
        // The dashboard's own call comes first.
        get_dashboard: [NEVER_SCANNED, NEVER_SCANNED, JUST_SCANNED],
      },
    });
    await page.page.clock.runFor(5000);
    assert.deepEqual(await texts(".suggestion-title"), ["Mise à jour disponible", "Application gourmande", "Analyse recommandée"]);
    assert.equal(await page.text('.suggestion-card[data-kind="scan"] .suggestion-message'), "Aucune analyse effectuée. Lancez un premier scan.");

    await page.emit("scan_done", { files: 5, threats: 0, label: "Analyse" });
    await page.until(async () => (await page.count('.suggestion-card[data-stale="true"]')) === 2, "two stale cards");
    await page.page.clock.runFor(500);
    assert.deepEqual(await texts(".suggestion-title"), ["Application gourmande"]);

    await page.page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.until(async () => (await page.callsNamed("system_snapshot")).length === 3, "a new look at the processes");
    await page.page.clock.runFor(500);
    assert.deepEqual(await texts(".suggestion-title"), ["Application gourmande"]);
  });

  // The toasts are drawn over the foot of the page and take none of its
  // height; the page has room at its end to bring any control out from
  // under them.
  for (const [size, name] of [[SMALL, "1080×700"], [LARGE, "1600×1000"]]) {
    it(`and the toasts take no page space and leave every control of any page reachable at ${name}`, async () => {
      await open({
        size,
        clock: true,
        answers: { check_updates: UPDATE, system_snapshot: GREEDY, get_dashboard: NEVER_SCANNED },
      });
      const heightBefore = await columnHeight();
      await page.page.clock.runFor(5000);
      await page.emit("scan_progress", { file: "/home/u/a", done: 3, label: "Analyse" });
      await page.emit("optim_progress", { label: "Démarrage", percent: 50 });
      await page.emit("threat_notice", { kind: "threat", title: "⚠️ Menace bloquée", body: "EICAR : /home/u/b.com mis en quarantaine." });
      await page.tick();
      assert.equal(await columnHeight(), heightBefore, "the page keeps its height under six toasts");
      for (const [label, selector] of PAGES) {
        await openPage(label, selector);
        await page.tick();
        assert.equal(await columnHeight(), heightBefore, `${label}: the page's height`);
        for (const where of ["top", "middle", "bottom"]) {
          const seen = await overlapsScrolledTo(selector, where);
          assert.equal(seen.cards, 6, `${label}: the cards`);
          if (where === "bottom") assert.deepEqual(seen.found, [], `${label}, scrolled to its end`);
          assert.deepEqual(await stillCoveredOnceScrolledTo(seen), [], `${label}, ${where}`);
        }
      }
      await openPage("Tableau de bord", ".dashboard-page");
      await page.screenshot(`trusted-toasts-${size.width}x${size.height}`);
    });
  }
});

describe("a threat blocked while the window is shown", () => {
  // Under the page's clock, held: the toast's 15 s never run out before the
  // test has looked and clicked.
  it("is told by a toast whose button opens the quarantine", async () => {
    await open({ clock: true });
    await page.emit("threat_notice", {
      kind: "threat",
      title: "⚠️ Menace bloquée",
      body: "EICAR-Test-File : /home/u/Téléchargements/offre.com mis en quarantaine.",
      action: "open",
      action_label: "Ouvrir",
    });
    await page.tick();
    await page.page.locator(".threat-toast").waitFor();
    assert.equal(await page.text(".threat-toast .toast-title"), "⚠️ Menace bloquée");
    assert.equal(await page.text(".threat-toast-body"), "EICAR-Test-File : /home/u/Téléchargements/offre.com mis en quarantaine.");
    await page.screenshot("trusted-threat-toast");
    await page.page.locator(".threat-toast .suggestion-action", { hasText: "Ouvrir" }).click();
    await page.tick();
    await page.page.locator(".quarantine-page").waitFor();
    assert.equal(await page.count(".threat-toast"), 0);
  });
});

// Relative luminance and contrast, as WCAG defines them.
function luminance(hex) {
  const channels = [1, 3, 5].map((at) => Number.parseInt(hex.slice(at, at + 2), 16) / 255);
  const [r, g, b] = channels.map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(one, other) {
  const [light, dark] = [luminance(one), luminance(other)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

// Alpha compositing of "#rrggbbaa" over "#rrggbb".
function over(top, bottom) {
  const alpha = Number.parseInt(top.slice(7, 9), 16) / 255;
  const mixed = [1, 3, 5].map((at) => {
    const mix = Number.parseInt(top.slice(at, at + 2), 16) * alpha + Number.parseInt(bottom.slice(at, at + 2), 16) * (1 - alpha);
    return Math.round(mix).toString(16).padStart(2, "0");
  });
  return `#${mixed.join("")}`;
}

describe("the theme", () => {
  it("gives its text colours 4.5:1 on every surface text stands on", async () => {
    await open();
    const theme = await page.page.evaluate(() => {
      const style = getComputedStyle(document.documentElement);
      const read = (name) => style.getPropertyValue(name).trim().toLowerCase();
      return Object.fromEntries(["--ink", "--muted", "--subtle", "--space0", "--space1", "--space2"].map((name) => [name, read(name)]));
    });
    // The glass card over the body's brightest spot (the cyan glow at the top
    // left), and a row lit at 3 % white on it.
    const glow = over("#22d3ee1f", "#080b16");
    const glass = over("#131c30d1", glow);
    const surfaces = [theme["--space0"], theme["--space1"], theme["--space2"], glass, over("#ffffff08", glass)];
    const found = [];
    for (const colour of ["--ink", "--muted", "--subtle"]) {
      for (const surface of surfaces) {
        const ratio = contrast(theme[colour], surface);
        if (ratio < 4.5) found.push(`${colour} ${theme[colour]} on ${surface}: ${ratio.toFixed(2)}`);
      }
    }
    assert.deepEqual(found, []);
  });

  // The toasts' 6 s are held by the page's clock while every page is read.
  it("writes no text smaller than 12 px on the pages, the sidebar and the toasts", async () => {
    await open({ size: SMALL, clock: true, answers: { get_history: { value: HISTORY } } });
    await page.emit("scan_done", { files: 5, threats: 1, label: "Analyse" });
    await page.emit("optim_done", { count: 2, freedMb: 0, freed_bytes: 5000 });
    await page.tick();
    assert.equal(await page.count(".scan-toast, .optim-toast"), 2, "both toasts are read");
    const small = [];
    for (const [label, selector] of PAGES) {
      await openPage(label, selector);
      await page.tick();
      const found = await page.page.evaluate(() => {
        const seen = [];
        const walker = document.createTreeWalker(document.querySelector(".shell"), NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const text = node.textContent.trim();
          const holder = node.parentElement;
          if (text === "" || holder.closest("svg")) continue;
          const size = Number.parseFloat(getComputedStyle(holder).fontSize);
          if (size < 12) seen.push(`${text.slice(0, 30)} (${size} px, ${holder.className})`);
        }
        return seen;
      });
      small.push(...found.map((one) => `${label}: ${one}`));
      await page.screenshot(`trusted-${selector.slice(1)}-small`);
    }
    assert.deepEqual([...new Set(small)], []);
  });

  it("fits long mount paths in the USB card and keeps the scan card off the sidebar at 1080×700", async () => {
    const mount = "/media/utilisateur/CLÉ BUREAU 2024";
    await open({
      size: SMALL,
      answers: {
        list_usb: { value: [{ mount, name: "CLÉ BUREAU", total_gb: 14.6, free_gb: 3, write_protected: false, protect_pending: false }] },
      },
    });
    await page.emit("scan_progress", { file: "/home/u/a", done: 3, label: "Analyse" });
    await openPage("Optimisation", ".optimisation-page");
    await page.page.locator(".usb-card-row").first().waitFor();
    const seen = await page.page.evaluate(() => {
      const box = (selector) => document.querySelector(selector).getBoundingClientRect();
      const column = document.querySelector(".usb-card-mount");
      const mountBox = column.getBoundingClientRect();
      const scanCard = box(".scan-toast");
      const sidebar = box(".sidebar");
      return {
        title: column.title,
        cut: column.scrollWidth > column.clientWidth,
        mountClearOfName: mountBox.right <= box(".usb-card-name").left,
        scanCardClearOfSidebar: scanCard.left >= sidebar.right,
      };
    });
    await page.screenshot("trusted-usb-mount-small");
    assert.deepEqual(seen, { title: mount, cut: true, mountClearOfName: true, scanCardClearOfSidebar: true });
  });

  it("lays the pages out at 1600×1000", async () => {
    await open({ size: LARGE, answers: { get_history: { value: HISTORY } } });
    for (const [label, selector] of PAGES) {
      await openPage(label, selector);
      await page.tick();
      await page.screenshot(`trusted-${selector.slice(1)}-large`);
    }
  });
});

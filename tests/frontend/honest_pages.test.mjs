// What the pages show where the native side could not read a fact: the
// failure's own text where the figure would be, never an empty list or a
// bare "indisponible"; the host's words for where a startup entry lives; one
// number form; and settings edits that outlive a change of page.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserForFile, DASHBOARD_ANSWER } from "./kit/browser.mjs";

const session = browserForFile();
let page;

const NO_MOUNTS = "Périphériques illisibles : /proc/self/mountinfo : Permission non accordée (os error 13)";
const NO_DASHBOARD = "Tableau de bord indisponible : Mémoire illisible : /proc/meminfo";
const NO_SYSTEMD = "Services illisibles : systemd ne fonctionne pas sur ce système.";

const QUIET_LISTS = {
  list_startup: { value: [] },
  list_services: { value: [] },
  system_snapshot: { value: { processes: [] } },
};

async function openOn(label, pageClass, answers) {
  page = await session.open({ storage: { talvo_tour_seen: "1" }, answers: { ...QUIET_LISTS, ...answers } });
  await page.page.locator(".nav-entry", { hasText: label }).click();
  await page.page.locator(pageClass).waitFor();
  return page;
}

function texts(selector) {
  return page.page.locator(selector).allInnerTexts();
}

async function untilTexts(selector, wanted) {
  await page.until(
    async () => JSON.stringify(await texts(selector)) === JSON.stringify(wanted),
    `${selector} to read ${wanted.join(" | ")}`,
  );
}

async function diagnosis() {
  await page.page.locator(".tool-button", { hasText: "Diagnostic complet" }).click();
  await page.page.locator(".report-body").waitFor();
  await page.until(async () => (await page.text(".report-body")).startsWith("Diagnostic"), "the diagnosis");
  return (await page.text(".report-body")).split("\n");
}

// One line per fault: where it shows, what the native side answers, and the
// text the page must show for it.
const FAULTS = [
  {
    name: "a failing list_usb on the scanner page",
    label: "Scanner",
    pageClass: ".scanner-page",
    answers: { list_usb: { error: NO_MOUNTS } },
    selector: ".drive-list-failure",
    shown: [`⛔ ${NO_MOUNTS}`],
  },
  {
    name: "a failing list_usb on the USB card",
    label: "Optimisation",
    pageClass: ".optimisation-page",
    answers: { list_usb: { error: NO_MOUNTS } },
    selector: ".usb-card-list-failure",
    shown: [`⛔ ${NO_MOUNTS}`],
  },
  {
    name: "the startup folders in the host's words",
    label: "Optimisation",
    pageClass: ".optimisation-page",
    answers: {
      list_startup: {
        value: [
          { name: "a", location: "HKCU", command: "/usr/bin/a --x", enabled: true, can_toggle: true },
          { name: "b", location: "HKLM", command: "/usr/bin/b", enabled: true, can_toggle: true },
        ],
      },
    },
    selector: ".startup-list .item-detail",
    shown: ["Utilisateur · /usr/bin/a --x", "Système · /usr/bin/b"],
  },
  {
    name: "a failing get_dashboard under the counters of the dashboard",
    label: "Tableau de bord",
    pageClass: ".dashboard-page",
    answers: { get_dashboard: { error: NO_DASHBOARD } },
    selector: ".figure-note",
    shown: [NO_DASHBOARD, NO_DASHBOARD],
  },
  {
    name: "a score made without some facts",
    label: "Tableau de bord",
    pageClass: ".dashboard-page",
    answers: {
      get_dashboard: {
        value: { ...DASHBOARD_ANSWER, unread_facts: [{ fact: "mémoire", reason: "Mémoire illisible : /proc/meminfo" }] },
      },
    },
    selector: ".score-unread",
    shown: ["⚠️ Score établi sans la mémoire : Mémoire illisible : /proc/meminfo"],
  },
  {
    name: "a size under a megabyte and one file, in one form",
    label: "Quarantaine",
    pageClass: ".quarantine-page",
    answers: {
      get_quarantine: {
        value: {
          entries: [
            {
              id: "0123456789abcdef",
              file_name: "a.bin",
              original_path: "/home/u/a.bin",
              threat: "EICAR_Test_File",
              level: "Critique",
              size_bytes: 600100,
              date_epoch: 0,
              stored: "0123456789abcdef.qbin",
            },
          ],
          count: 1,
          used_bytes: 600100,
        },
      },
    },
    selector: ".quarantine-facts",
    shown: ["600,1 Ko · —"],
  },
];

describe("faults told where the figure would be", () => {
  for (const fault of FAULTS) {
    it(fault.name, async () => {
      await openOn(fault.label, fault.pageClass, fault.answers);
      await untilTexts(fault.selector, fault.shown);
    });
  }

  it("does not say that no drive is plugged in when the list could not be read", async () => {
    await openOn("Scanner", ".scanner-page", { list_usb: { error: NO_MOUNTS } });
    await page.page.locator(".drive-list-failure").waitFor();
    assert.equal(await page.count(".drive-empty:not(.drive-list-failure)"), 0);
    await page.screenshot("honest-scanner-drive-failure");
  });

  const DIAGNOSES = [
    {
      name: "a failing get_dashboard",
      answers: { get_dashboard: { error: NO_DASHBOARD }, running_services: { value: 4 } },
      line: `Diagnostic indisponible : ${NO_DASHBOARD}`,
    },
    {
      name: "a failing services count",
      answers: { running_services: { error: NO_SYSTEMD } },
      line: `  Services en cours : ${NO_SYSTEMD}`,
    },
  ];
  for (const diagnosed of DIAGNOSES) {
    it(`tells ${diagnosed.name} in the diagnosis with its reason`, async () => {
      await openOn("Optimisation", ".optimisation-page", diagnosed.answers);
      const lines = await diagnosis();
      assert.ok(lines.includes(diagnosed.line), lines.join("\n"));
      assert.ok(!lines.some((line) => /indisponible$/.test(line)), lines.join("\n"));
    });
  }
});

const SETTINGS = {
  minimize_to_tray: true,
  notifications: true,
  auto_update: true,
  anonymous_stats: false,
  scan_priority: "high",
  update_frequency: "daily",
  scan_archives: true,
  scan_email: true,
  heuristic: true,
  quarantine_retention_days: 30,
  exclusions: [],
};

const SETTINGS_ANSWERS = {
  get_settings: { value: SETTINGS },
  get_autostart: { value: true },
  check_updates: { never: true },
  "app:version": { value: "1.0.7" },
  scan_path: { hold: true },
};

function row(title) {
  return page.page.locator(".settings-row", { has: page.page.locator(".settings-row-title", { hasText: title }) });
}

const notificationsSwitch = () => row("Afficher les notifications").locator(".toggle-switch");

// Words of things this host has not: rules to download, an installer for
// another system, Windows' firewall profiles, checks that are not made.
const BROKEN_PROMISES = /signature|base de données|TalvoSetup|\.exe\b|Domaine|Privé|SMART|USB, RAM|Exécute les fichiers/i;
const PAGES_TOLD = [
  ["Tableau de bord", ".dashboard-page"],
  ["Protection", ".protection-page"],
  ["Paramètres", ".settings-page"],
  ["Optimisation", ".optimisation-page"],
];

describe("no promise the host cannot keep", () => {
  for (const [label, pageClass] of PAGES_TOLD) {
    it(`on the ${label} page`, async () => {
      await openOn(label, pageClass, {
        check_updates: { value: { available: true, latest_version: "9.0.0", status: "update_available", message: "Version 9.0.0 disponible." } },
      });
      await page.tick();
      const shown = await page.page.locator(pageClass).innerText();
      assert.doesNotMatch(shown, BROKEN_PROMISES);
    });
  }
});

describe("settings edits", () => {
  it("outlive a scan handed over to the scanner page, and the page says they are not saved", async () => {
    await openOn("Paramètres", ".settings-page", SETTINGS_ANSWERS);
    await page.untilCalled("get_settings");
    await notificationsSwitch().click();
    assert.equal(await notificationsSwitch().getAttribute("aria-checked"), "false");

    await page.emit("scan_target", "/home/u/Documents");
    await page.page.locator(".scanner-page").waitFor();
    await page.untilCalled("scan_path");
    await page.page.locator(".nav-entry", { hasText: "Paramètres" }).click();
    await page.page.locator(".settings-page").waitFor();
    await page.untilCalled("get_settings", 2);

    assert.equal(await notificationsSwitch().getAttribute("aria-checked"), "false");
    assert.equal(await page.text(".unsaved-message"), "● Modifications non enregistrées");
    assert.equal((await page.callsNamed("save_settings")).length, 0);
    await page.screenshot("honest-settings-kept");
  });

  it("ask before the user leaves them, and save them when asked to", async () => {
    await openOn("Paramètres", ".settings-page", {
      ...SETTINGS_ANSWERS,
      save_settings: { value: { ...SETTINGS, notifications: false } },
    });
    await page.untilCalled("get_settings");
    await notificationsSwitch().click();

    await page.page.locator(".nav-entry", { hasText: "Tableau de bord" }).click();
    await page.page.locator(".leave-stay").click();
    assert.equal(await page.count(".settings-page"), 1);

    await page.page.locator(".nav-entry", { hasText: "Tableau de bord" }).click();
    await page.screenshot("honest-settings-leave");
    await page.page.locator(".leave-save").click();
    await page.page.locator(".dashboard-page").waitFor();
    const [saved] = await page.callsNamed("save_settings");
    assert.equal(saved.args.value.notifications, false);

    // Saved: nothing is asked any more.
    await page.page.locator(".nav-entry", { hasText: "Paramètres" }).click();
    await page.page.locator(".settings-page").waitFor();
    await page.page.locator(".nav-entry", { hasText: "Historique" }).click();
    await page.page.locator(".history-page").waitFor();
    assert.equal(await page.count(".leave-save"), 0);
  });

  it("stay on the page, still not saved, when Escape closes the question", async () => {
    await openOn("Paramètres", ".settings-page", SETTINGS_ANSWERS);
    await page.untilCalled("get_settings");
    await notificationsSwitch().click();
    await page.page.locator(".nav-entry", { hasText: "Tableau de bord" }).click();
    await page.page.locator(".leave-save").waitFor();
    await page.page.keyboard.press("Escape");
    assert.equal(await page.count(".leave-save"), 0);
    assert.equal(await page.count(".settings-page"), 1);
    assert.equal(await notificationsSwitch().getAttribute("aria-checked"), "false");
    assert.equal((await page.callsNamed("save_settings")).length, 0);
  });

  it("say where the tray is not drawn and where a priority cannot be raised", async () => {
    await openOn("Paramètres", ".settings-page", {
      ...SETTINGS_ANSWERS,
      settings_limits: { value: { tray_shown: false, raise_priority: false } },
      get_settings: { value: { ...SETTINGS, quarantine_retention_days: 0 } },
    });
    const tray = row("Minimiser dans la barre des tâches");
    await tray.locator(".settings-row-note").waitFor();
    assert.equal(
      await tray.locator(".settings-row-note").innerText(),
      "Aucune icône de notification n’est affichée dans cette session : fermer la fenêtre quitte TALVO.",
    );
    assert.equal(await tray.locator(".toggle-switch").isDisabled(), true);
    assert.equal(
      await row("Priorité du processus de scan").locator(".settings-row-note").innerText(),
      "Sans le droit d’augmenter une priorité, les analyses tournent en priorité normale.",
    );
    assert.equal(
      await row("Durée de rétention des fichiers").locator(".settings-row-note").innerText(),
      "Une durée de 0 jour n’est pas appliquée : les fichiers restent au moins 1 jour.",
    );
    await page.screenshot("honest-settings-limits");
  });
});

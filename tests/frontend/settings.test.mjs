// The settings page: the Settings record loaded, edited and saved whole, the
// exclusions saved at once, autostart, sounds, the update check, the tour, and
// what the page shows before, without and after failed answers.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import { browserForFile } from "./kit/browser.mjs";

const DOWNLOAD_PAGE = JSON.parse(readFileSync(process.env.TALVO_PAGE_SETTINGS, "utf8")).download_page;
const HOSTILE = '<img src=x onerror="window.__ran=1"><b>x</b>';

const session = browserForFile();
let page;

function settings(fields = {}) {
  return {
    minimize_to_tray: true,
    notifications: true,
    auto_update: true,
    anonymous_stats: false,
    scan_priority: "normal",
    update_frequency: "daily",
    scan_archives: true,
    scan_email: true,
    heuristic: true,
    quarantine_retention_days: 30,
    exclusions: [],
    ...fields,
  };
}

const UP_TO_DATE = {
  available: false,
  current_version: "1.0.7",
  latest_version: "1.0.7",
  mandatory: false,
  release_notes: "",
  status: "up_to_date",
  message: "Vous utilisez la dernière version.",
};

const NEWER = { ...UP_TO_DATE, available: true, latest_version: "1.1.0", status: "update_available", message: "Version 1.1.0 disponible." };

const HEALTHY = {
  get_settings: { value: settings() },
  get_autostart: { value: true },
  check_updates: { value: UP_TO_DATE },
  "app:version": { value: "1.0.7" },
};

// The native side's answer to a save: the record as sent, with its
// exclusions cleaned as the store cleans them on this host (trailing
// separators, duplicates by case) and the retention at least one day.
function storedAnswer(record) {
  const seen = new Set();
  const exclusions = [];
  for (const entry of record.exclusions) {
    const clean = entry.length > 1 ? entry.replace(/\/+$/, "") : entry;
    if (seen.has(clean.toLowerCase())) continue;
    seen.add(clean.toLowerCase());
    exclusions.push(clean);
  }
  return { ...record, exclusions, quarantine_retention_days: Math.max(1, record.quarantine_retention_days) };
}

// The shell's suggestion cards ask check_updates first, at start: a list of
// answers for the page's own calls begins after that one, which never answers.
function afterSuggestions(answers) {
  const updates = answers.check_updates;
  return Array.isArray(updates) ? { ...answers, check_updates: [{ never: true }, ...updates] } : answers;
}

async function openSettings(answers = HEALTHY) {
  page = await session.open({ storage: { talvo_tour_seen: "1" }, answers: afterSuggestions(answers) });
  await page.page.locator(".nav-entry", { hasText: "Paramètres" }).click();
  await page.page.locator(".settings-page").waitFor();
  return page;
}

function texts(selector) {
  return page.page.locator(selector).allInnerTexts();
}

function row(title) {
  return page.page.locator(".settings-row", { has: page.page.locator(".settings-row-title", { hasText: title }) });
}

function rowSwitch(title) {
  return row(title).locator(".toggle-switch");
}

async function untilText(selector, wanted) {
  await page.until(async () => (await texts(selector)).join("\n") === wanted, `${selector} to read ${wanted}`);
}

async function untilSettled() {
  await page.until(async () => !(await page.page.locator(".blue-outline-button >> nth=0").isDisabled()), "the check");
}

// Answers each save from the test, with the record the native side stores.
async function answerSave(outcome) {
  const index = await page.lastIndexOf("save_settings");
  const calls = await page.calls();
  const sent = calls[index].args.value;
  await page.release(index, outcome ?? { value: storedAnswer(sent) });
  return sent;
}

const exclusionField = () => page.page.locator(".exclusion-field");

describe("loading", () => {
  it("shows the native defaults when get_settings fails, and no autostart state until it answers", async () => {
    await openSettings({ get_autostart: { hold: true }, check_updates: { hold: true } });
    await page.untilCalled("get_settings");
    const switches = await page.page.locator(".settings-page .toggle-switch").evaluateAll((all) =>
      all.map((one) => [one.getAttribute("aria-label"), one.getAttribute("aria-checked"), one.disabled]),
    );
    assert.deepEqual(switches, [
      ["Démarrer avec la session", "false", true],
      ["Minimiser dans la barre des tâches", "true", false],
      ["Afficher les notifications", "true", false],
      ["Activer les sons", "true", false],
      ["Mises à jour automatiques", "false", true],
      ["Envoyer des statistiques anonymes", "false", true],
      ["Scanner les fichiers compressés", "true", false],
      ["Scanner les pièces jointes email", "true", false],
      ["Analyse heuristique avancée", "true", false],
    ]);
    assert.deepEqual(await texts(".settings-list option:checked"), ["⚖️ Normale", "📅 Quotidienne"]);
    assert.equal(await page.page.locator(".retention-field").inputValue(), "30");
    assert.equal(await page.text(".exclusion-none"), "Aucune exclusion : tout est analysé.");
    assert.equal(await page.text(".blue-outline-button >> nth=0"), "Vérification…");
    assert.equal(
      await page.text(".settings-row:has(.blue-outline-button) .settings-row-description >> nth=0"),
      "Vérification automatique au démarrage, puis une fois par jour.",
    );
    assert.equal(await page.text(".about-version"), "Version … · Édition Sorvane");
    assert.deepEqual(await page.sounds(), []);
    await page.screenshot("settings-loading");
  });

  it("says when autostart cannot be read, and switches it on from there", async () => {
    await openSettings({ ...HEALTHY, get_autostart: { error: "Command get_autostart not found" }, set_autostart: { value: true } });
    await untilText(".settings-row-problem", "État inconnu : Command get_autostart not found");
    assert.equal(await rowSwitch("Démarrer avec la session").getAttribute("aria-checked"), "false");
    await rowSwitch("Démarrer avec la session").click();
    const [call] = await page.untilCalled("set_autostart");
    assert.deepEqual(call.args, { enable: true });
    await page.until(async () => (await rowSwitch("Démarrer avec la session").getAttribute("aria-checked")) === "true", "on");
    assert.equal(await page.count(".settings-row-problem"), 0);
    assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.4 }]);
  });

  it("applies the stored record and the version", async () => {
    await openSettings({
      ...HEALTHY,
      get_settings: {
        value: settings({
          notifications: false,
          anonymous_stats: true,
          scan_priority: "high",
          update_frequency: "monthly",
          quarantine_retention_days: 7,
          exclusions: ["/home/user/Vidéos", HOSTILE],
        }),
      },
    });
    await untilText(".exclusion-path", `/home/user/Vidéos\n${HOSTILE}`);
    assert.equal(await rowSwitch("Afficher les notifications").getAttribute("aria-checked"), "false");
    // Nothing is sent, whatever an older file holds.
    assert.equal(await rowSwitch("Envoyer des statistiques anonymes").getAttribute("aria-checked"), "false");
    assert.deepEqual(await texts(".settings-list option:checked"), ["🚀 Haute", "📊 Mensuelle"]);
    await untilText(
      ".settings-row:has(.blue-outline-button) .settings-row-note",
      "Vérification automatique au démarrage, puis une fois par mois.",
    );
    assert.equal(await page.page.locator(".retention-field").inputValue(), "7");
    await untilText(".about-version", "Version 1.0.7 · Édition Sorvane");
    assert.equal(
      await page.page.locator(".settings-row-title", { hasText: "Version installée" }).innerText(),
      "Version installée : 1.0.7 · Édition Sorvane",
    );
    assert.equal(await page.count(".settings-page img, .settings-page b"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
    await untilSettled();
    await page.screenshot("settings-normal");
  });
});

describe("saving", () => {
  it("sends the eleven fields in order and takes the stored record", async () => {
    await openSettings({ ...HEALTHY, save_settings: { hold: true } });
    await untilSettled();
    await rowSwitch("Analyse heuristique avancée").click();
    await page.page.locator(".settings-list >> nth=0").selectOption("low");
    await page.page.locator(".retention-field").fill("");
    await page.page.getByText("💾 Enregistrer les paramètres").click();
    await page.untilCalled("save_settings");
    const sent = await answerSave();
    assert.deepEqual(Object.keys(sent), Object.keys(settings()));
    assert.deepEqual(sent, settings({ heuristic: false, scan_priority: "low", quarantine_retention_days: 0 }));
    await untilText(".save-message", "✓ Paramètres enregistrés.");
    assert.equal(await page.page.locator(".retention-field").inputValue(), "1");
    assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.5 }]);
  });

  it("shows a refused save and keeps the edits", async () => {
    const refusal = "invalid args `value` for command `save_settings`: invalid type: floating point `2.5`";
    await openSettings({ ...HEALTHY, save_settings: { error: refusal } });
    await untilSettled();
    await page.page.locator(".retention-field").fill("2.5");
    await rowSwitch("Minimiser dans la barre des tâches").click();
    await page.page.getByText("💾 Enregistrer les paramètres").click();
    const [call] = await page.untilCalled("save_settings");
    assert.equal(call.args.value.quarantine_retention_days, 2.5);
    await untilText(".save-message", `⚠ ${refusal}`);
    assert.equal(await page.page.locator(".retention-field").inputValue(), "2.5");
    assert.equal(await rowSwitch("Minimiser dans la barre des tâches").getAttribute("aria-checked"), "false");
    assert.deepEqual(await page.untilSounds(1), [{ name: "error", volume: 0.4 }]);
    await page.page.locator(".settings-footer").scrollIntoViewIfNeeded();
    await page.screenshot("settings-save-failed");
  });

  it("words an empty failure itself", async () => {
    await openSettings({ ...HEALTHY, save_settings: { error: "" } });
    await page.page.getByText("💾 Enregistrer les paramètres").click();
    await untilText(".save-message", "⚠ Enregistrement impossible.");
  });

  it("discards edits, keeping what an exclusion change saved", async () => {
    await openSettings({ ...HEALTHY, get_settings: [{ value: settings() }, { hold: true }], save_settings: { hold: true } });
    await untilSettled();
    await rowSwitch("Afficher les notifications").click();
    await exclusionField().fill("/srv/data");
    await page.page.getByText("➕ Ajouter").click();
    await page.untilCalled("save_settings");
    const sent = await answerSave();
    assert.equal(sent.notifications, false);
    assert.deepEqual(sent.exclusions, ["/srv/data"]);
    await untilText(".save-message", "✓ Exclusion enregistrée : /srv/data");
    await rowSwitch("Analyse heuristique avancée").click();
    await page.page.getByText("🔄 Annuler les modifications").click();
    await page.untilCalled("get_settings", 2);
    assert.equal(await page.count(".save-message"), 0);
    await page.release(await page.lastIndexOf("get_settings"), { value: storedAnswer(sent) });
    await page.until(async () => (await rowSwitch("Analyse heuristique avancée").getAttribute("aria-checked")) === "true", "heuristic back");
    assert.equal(await rowSwitch("Afficher les notifications").getAttribute("aria-checked"), "false");
    assert.deepEqual(await page.untilSounds(2), [
      { name: "notification", volume: 0.3 },
      { name: "warning", volume: 0.35 },
    ]);
  });
});

describe("exclusions", () => {
  it("does nothing for a text of blanks", async () => {
    await openSettings();
    await exclusionField().fill("   \t ");
    await page.page.getByText("➕ Ajouter").click();
    await exclusionField().press("Enter");
    assert.deepEqual(await page.callsNamed("save_settings"), []);
    assert.equal(await exclusionField().inputValue(), "   \t ");
  });

  it("sends the typed text without blanks and lists the stored form", async () => {
    await openSettings({ ...HEALTHY, save_settings: { hold: true } });
    await untilSettled();
    await exclusionField().fill("  /home/user/Jeux/Steam/  ");
    await exclusionField().press("Enter");
    await page.untilCalled("save_settings");
    const sent = await answerSave();
    assert.deepEqual(sent.exclusions, ["/home/user/Jeux/Steam/"]);
    await untilText(".exclusion-path", "/home/user/Jeux/Steam");
    assert.equal(await page.text(".save-message"), "✓ Exclusion enregistrée : /home/user/Jeux/Steam/");
    assert.equal(await exclusionField().inputValue(), "");
    assert.deepEqual(await page.untilSounds(1), [{ name: "notification", volume: 0.3 }]);
    await page.page.locator(".exclusion-row").scrollIntoViewIfNeeded();
    await page.screenshot("settings-exclusion-added");
  });

  it("keeps one entry for a path that differs only in case", async () => {
    await openSettings({ ...HEALTHY, get_settings: { value: settings({ exclusions: ["/srv/Jeux"] }) }, save_settings: { hold: true } });
    await untilText(".exclusion-path", "/srv/Jeux");
    await exclusionField().fill("/SRV/jeux");
    await page.page.getByText("➕ Ajouter").click();
    await page.untilCalled("save_settings");
    assert.deepEqual((await answerSave()).exclusions, ["/srv/Jeux", "/SRV/jeux"]);
    await untilText(".save-message", "✓ Exclusion enregistrée : /SRV/jeux");
    assert.equal(await page.text(".exclusion-path"), "/srv/Jeux");
  });

  it("keeps the typed text when the save fails", async () => {
    await openSettings({ ...HEALTHY, save_settings: { error: "Écriture impossible : disque plein" } });
    await exclusionField().fill("/data");
    await page.page.getByText("➕ Ajouter").click();
    await untilText(".save-message", "⚠ Écriture impossible : disque plein");
    assert.equal(await exclusionField().inputValue(), "/data");
    assert.equal(await page.text(".exclusion-none"), "Aucune exclusion : tout est analysé.");
    assert.deepEqual(await page.untilSounds(1), [{ name: "error", volume: 0.4 }]);
  });

  it("adds a folder chosen in the dialog, then empties the field", async () => {
    await openSettings({ ...HEALTHY, "dialog:open": { value: "/home/user/Projets" }, save_settings: { hold: true } });
    await untilSettled();
    await exclusionField().fill("brouillon");
    await page.page.getByText("📂 Parcourir…").click();
    const [dialog] = await page.untilCalled("dialog:open");
    assert.deepEqual(dialog.args, { title: "Choisir un dossier à exclure", directory: true, multiple: false });
    await page.untilCalled("save_settings");
    assert.equal(await exclusionField().inputValue(), "brouillon");
    assert.deepEqual((await answerSave()).exclusions, ["/home/user/Projets"]);
    await untilText(".save-message", "✓ Exclusion enregistrée : /home/user/Projets");
    assert.equal(await exclusionField().inputValue(), "");
  });

  const dialogs = [
    { name: "cancelled", outcome: { value: null } },
    { name: "failed", outcome: { error: "Dialogue indisponible" } },
  ];
  for (const { name, outcome } of dialogs) {
    it(`does nothing when the dialog is ${name}`, async () => {
      await openSettings({ ...HEALTHY, "dialog:open": outcome });
      await page.page.getByText("📂 Parcourir…").click();
      await page.untilCalled("dialog:open");
      await page.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      assert.deepEqual(await page.callsNamed("save_settings"), []);
      assert.equal(await page.count(".save-message"), 0);
    });
  }

  it("removes the entry at its position, silently", async () => {
    await openSettings({
      ...HEALTHY,
      get_settings: { value: settings({ exclusions: ["/a", "/b", "/c"] }) },
      save_settings: { hold: true },
    });
    await untilText(".exclusion-path", "/a\n/b\n/c");
    await page.page.locator(".exclusion-row", { hasText: "/b" }).getByTitle("Retirer").click();
    await page.untilCalled("save_settings");
    assert.deepEqual((await answerSave()).exclusions, ["/a", "/c"]);
    await untilText(".exclusion-path", "/a\n/c");
    assert.equal(await page.count(".save-message"), 0);
    assert.deepEqual(await page.sounds(), []);
  });
});

describe("autostart and sounds", () => {
  it("shows the answered autostart state after a change, with its sound", async () => {
    await openSettings({ ...HEALTHY, set_autostart: { value: false } });
    await page.until(async () => (await rowSwitch("Démarrer avec la session").getAttribute("aria-checked")) === "true", "on");
    await rowSwitch("Démarrer avec la session").click();
    const [call] = await page.untilCalled("set_autostart");
    assert.deepEqual(call.args, { enable: false });
    await page.until(async () => (await rowSwitch("Démarrer avec la session").getAttribute("aria-checked")) === "false", "off");
    assert.deepEqual(await page.untilSounds(1), [{ name: "warning", volume: 0.4 }]);
  });

  it("shows a failed change and keeps the real state", async () => {
    await openSettings({
      ...HEALTHY,
      get_autostart: { value: false },
      set_autostart: { error: "Activation du démarrage automatique impossible : accès refusé" },
    });
    await page.untilCalled("get_autostart");
    await rowSwitch("Démarrer avec la session").click();
    await untilText(".settings-row-problem", "⛔ Activation du démarrage automatique impossible : accès refusé");
    assert.equal(await rowSwitch("Démarrer avec la session").getAttribute("aria-checked"), "false");
    assert.deepEqual(await page.sounds(), []);
    await page.screenshot("settings-autostart-failed");
  });

  it("plays nothing with sounds off, and success when they come back on", async () => {
    await openSettings({ ...HEALTHY, save_settings: { error: "x" } });
    await rowSwitch("Activer les sons").click();
    assert.equal(await rowSwitch("Activer les sons").getAttribute("aria-checked"), "false");
    await page.page.getByText("💾 Enregistrer les paramètres").click();
    await untilText(".save-message", "⚠ x");
    await page.page.getByText("🗑️ Vider la quarantaine").click();
    await page.page.getByRole("dialog").getByText("Annuler").click();
    assert.deepEqual(await page.sounds(), []);
    await rowSwitch("Activer les sons").click();
    assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.5 }]);
  });

  it("replays the guided tour", async () => {
    await openSettings();
    assert.equal(await page.count(".tour-panel"), 0);
    await page.page.getByText("🧭 Relancer").click();
    await page.page.locator(".tour-panel").waitFor();
  });
});

describe("update check", () => {
  it("offers a newer version with its download link, and removes it when a later check finds none", async () => {
    await openSettings({ ...HEALTHY, check_updates: [{ value: NEWER }, { hold: true }] });
    await untilText(".update-available-title", "Nouvelle version 1.1.0 disponible");
    const link = page.page.locator(".download-link");
    assert.equal(await link.innerText(), "⬇️ Télécharger");
    assert.equal(await link.getAttribute("href"), DOWNLOAD_PAGE);
    assert.ok(DOWNLOAD_PAGE.startsWith("https://") && !DOWNLOAD_PAGE.endsWith(".exe"), DOWNLOAD_PAGE);
    assert.equal(await link.getAttribute("target"), "_blank");
    assert.match(await link.getAttribute("rel"), /\bnoreferrer\b/);
    assert.deepEqual(await page.sounds(), []);
    await link.scrollIntoViewIfNeeded();
    await page.screenshot("settings-update-available");
    await page.page.getByText("🔄 Vérifier maintenant").click();
    await page.untilCalled("check_updates", 3);
    assert.equal(await page.page.locator(".blue-outline-button >> nth=0").isDisabled(), true);
    await page.release(await page.lastIndexOf("check_updates"), { value: UP_TO_DATE });
    await page.until(async () => (await page.count(".update-available")) === 0, "no offer");
    assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.5 }]);
  });

  it("says the server cannot be reached when the call fails, silently at mount", async () => {
    await openSettings({ ...HEALTHY, check_updates: [{ value: NEWER }, { error: "Command check_updates not found" }] });
    await untilText(".update-available-title", "Nouvelle version 1.1.0 disponible");
    await page.page.getByText("🔄 Vérifier maintenant").click();
    await untilText(".settings-row:has(.blue-outline-button) .settings-row-description >> nth=0", "Serveur de mise à jour injoignable.");
    assert.equal(await page.count(".update-available"), 1);
    assert.deepEqual(await page.untilSounds(1), [{ name: "error", volume: 0.4 }]);
  });

  it("fails silently at mount", async () => {
    await openSettings({ ...HEALTHY, check_updates: { error: "x" } });
    await untilSettled();
    assert.equal(
      await page.text(".settings-row:has(.blue-outline-button) .settings-row-description >> nth=0"),
      "Serveur de mise à jour injoignable.",
    );
    assert.deepEqual(await page.sounds(), []);
  });
});

describe("what this host does not do", () => {
  it("shows automatic updates and statistics off and not available, and saves them as stored", async () => {
    await openSettings({
      ...HEALTHY,
      get_settings: { value: settings({ auto_update: true, anonymous_stats: true }) },
      save_settings: { hold: true },
    });
    await untilSettled();
    for (const title of ["Mises à jour automatiques", "Envoyer des statistiques anonymes"]) {
      assert.equal(await rowSwitch(title).getAttribute("aria-checked"), "false", title);
      assert.equal(await rowSwitch(title).isDisabled(), true, title);
    }
    assert.equal(
      await row("Mises à jour automatiques").locator(".settings-row-note").innerText(),
      "Non disponible ici : rien n’est téléchargé ni installé automatiquement sur ce système.",
    );
    assert.equal(
      await row("Mises à jour automatiques").locator(".settings-row-description").innerText(),
      "TALVO vérifie les mises à jour et vous prévient quand une version sort.",
    );
    assert.equal(
      await row("Envoyer des statistiques anonymes").locator(".settings-row-description").innerText(),
      "Aucune statistique n'est envoyée.",
    );
    await rowSwitch("Envoyer des statistiques anonymes").click({ force: true });
    await page.page.getByText("💾 Enregistrer les paramètres").click();
    await page.untilCalled("save_settings");
    const sent = await answerSave();
    assert.equal(sent.auto_update, true);
    assert.equal(sent.anonymous_stats, true);
    await row("Mises à jour automatiques").scrollIntoViewIfNeeded();
    await page.screenshot("settings-not-available");
  });
});

describe("the two buttons", () => {
  it("empties the quarantine only once confirmed, and shows the count", async () => {
    await openSettings({ ...HEALTHY, quarantine_clear: { value: 3 } });
    await untilSettled();
    await page.page.getByText("🗑️ Vider la quarantaine").click();
    const dialog = page.page.getByRole("dialog", { name: "Vider la quarantaine" });
    await dialog.waitFor();
    await page.screenshot("settings-clear-confirm");
    await dialog.getByText("Annuler").click();
    assert.equal(await page.count("[role=dialog]"), 0);
    assert.deepEqual(await page.callsNamed("quarantine_clear"), []);
    await page.page.getByText("🗑️ Vider la quarantaine").click();
    await dialog.getByText("Vider", { exact: true }).click();
    const [call] = await page.untilCalled("quarantine_clear");
    assert.deepEqual(call.args, {});
    await untilText(".settings-row-status", "✅ 3 fichiers supprimés de la quarantaine.");
    assert.deepEqual(await page.untilSounds(3), [
      { name: "warning", volume: 0.4 },
      { name: "warning", volume: 0.4 },
      { name: "success", volume: 0.4 },
    ]);
  });

  it("empties nothing when Escape closes the question, and gives focus back to the button", async () => {
    await openSettings({ ...HEALTHY, quarantine_clear: { value: 3 } });
    const clearButton = page.page.getByText("🗑️ Vider la quarantaine");
    await clearButton.click();
    await page.page.getByRole("dialog", { name: "Vider la quarantaine" }).waitFor();
    // The focus moves in once the question is drawn, which a busy machine delays.
    await page.until(
      async () => (await page.page.evaluate(() => document.activeElement?.getAttribute("role"))) === "dialog",
      "the question to take the focus",
    );
    await page.page.keyboard.press("Escape");
    assert.equal(await page.count("[role=dialog]"), 0);
    assert.equal(await clearButton.evaluate((button) => button === document.activeElement), true);
    assert.deepEqual(await page.callsNamed("quarantine_clear"), []);
  });

  const cleared = [
    { count: 0, text: "✅ La quarantaine était déjà vide." },
    { count: 1, text: "✅ 1 fichier supprimé de la quarantaine." },
  ];
  for (const { count, text } of cleared) {
    it(`words a clear of ${count} file(s)`, async () => {
      await openSettings({ ...HEALTHY, quarantine_clear: { value: count } });
      await page.page.getByText("🗑️ Vider la quarantaine").click();
      await page.page.getByRole("dialog").getByText("Vider", { exact: true }).click();
      await untilText(".settings-row-status", text);
    });
  }

  it("shows a failed clear", async () => {
    await openSettings({ ...HEALTHY, quarantine_clear: { error: "Vidage impossible : verrou tenu" } });
    await page.page.getByText("🗑️ Vider la quarantaine").click();
    await page.page.getByRole("dialog").getByText("Vider", { exact: true }).click();
    await untilText(".settings-row-status", "⛔ Vidage impossible : verrou tenu");
    assert.deepEqual(await page.untilSounds(2), [
      { name: "warning", volume: 0.4 },
      { name: "error", volume: 0.4 },
    ]);
  });

  it("exports the logs to the file chosen in the save dialog", async () => {
    await openSettings({
      ...HEALTHY,
      "dialog:save": { value: "/home/user/journaux.txt" },
      export_logs: { value: "/home/user/journaux.txt" },
    });
    await untilSettled();
    await page.page.getByText("📄 Exporter les logs").click();
    const [dialog] = await page.untilCalled("dialog:save");
    assert.deepEqual(dialog.args, { title: "Exporter les journaux", defaultPath: "talvo-journaux.txt" });
    const [call] = await page.untilCalled("export_logs");
    assert.deepEqual(call.args, { path: "/home/user/journaux.txt" });
    await untilText(".settings-row-status", "✅ Journaux enregistrés : /home/user/journaux.txt");
    assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.4 }]);
    await page.page.locator(".settings-row-status").scrollIntoViewIfNeeded();
    await page.screenshot("settings-logs-exported");
  });

  it("does nothing when the save dialog is cancelled", async () => {
    await openSettings({ ...HEALTHY, "dialog:save": { value: null } });
    await page.page.getByText("📄 Exporter les logs").click();
    await page.untilCalled("dialog:save");
    await page.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await page.callsNamed("export_logs"), []);
    assert.equal(await page.count(".settings-row-status"), 0);
    assert.deepEqual(await page.sounds(), []);
  });

  it("shows a failed export", async () => {
    await openSettings({
      ...HEALTHY,
      "dialog:save": { value: "/home/user/journaux.txt" },
      export_logs: { error: "Export impossible : /home/user/journaux.txt existe déjà (rien n’a été remplacé)." },
    });
    await page.page.getByText("📄 Exporter les logs").click();
    await untilText(
      ".settings-row-status",
      "⛔ Export impossible : /home/user/journaux.txt existe déjà (rien n’a été remplacé).",
    );
    assert.deepEqual(await page.untilSounds(1), [{ name: "error", volume: 0.4 }]);
  });
});

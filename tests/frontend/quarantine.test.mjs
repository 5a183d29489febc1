// The quarantine page: the list from get_quarantine with its search and level
// filter, restore, delete and delete-all, and what it shows before, without
// and after failed answers.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserForFile } from "./kit/browser.mjs";

const HOSTILE_NAME = '<img src=x onerror="window.__ran=1"><b>facture</b>.pdf.exe';

const session = browserForFile();
let page;

function entry(fields = {}) {
  return {
    id: "0123456789abcdef",
    file_name: "facture.exe",
    original_path: "/home/user/Téléchargements/facture.exe",
    threat: "EICAR_Test_File",
    level: "Critique",
    size_bytes: 2400000,
    date_epoch: 0,
    stored: "0123456789abcdef.qbin",
    ...fields,
  };
}

function list(entries) {
  return { entries, count: entries.length, used_bytes: entries.reduce((sum, one) => sum + one.size_bytes, 0) };
}

const ENTRIES = [
  entry({ date_epoch: new Date(2025, 2, 12, 14, 5).getTime() / 1000 }),
  entry({
    id: "1111111111111111",
    file_name: HOSTILE_NAME,
    original_path: "/home/user/<i>Bureau</i>/x",
    threat: "PUA.<b>Bundler</b>",
    level: "Moyen",
    size_bytes: 18100000,
  }),
  entry({ id: "2222222222222222", file_name: "barre.dll", threat: "Adware.Generic", level: "Faible", size_bytes: 600000 }),
  entry({ id: "3333333333333333", file_name: "bizarre.bin", threat: "Odd", level: "Inconnu", size_bytes: 68 }),
];

async function openQuarantine(answers = {}) {
  page = await session.open({ storage: { talvo_tour_seen: "1" }, answers });
  await page.page.locator(".nav-entry", { hasText: "Quarantaine" }).click();
  await page.page.locator(".quarantine-page").waitFor();
  await page.untilCalled("get_quarantine");
  return page;
}

function texts(selector) {
  return page.page.locator(selector).allInnerTexts();
}

async function untilRows(count) {
  await page.until(async () => (await page.count(".quarantine-row")) === count, `${count} row(s)`);
}

async function untilState(title) {
  await page.until(async () => (await texts(".list-state-title")).join() === title, title);
}

function row(name) {
  return page.page.locator(".quarantine-row", { hasText: name });
}

async function search(text) {
  await page.page.locator(".search-field").fill(text);
}

async function level(value) {
  await page.page.locator(".filter-list").selectOption(value);
}

describe("list", () => {
  it("says it is loading until get_quarantine answers", async () => {
    await openQuarantine({ get_quarantine: { hold: true } });
    assert.deepEqual(await texts(".figure-value"), ["…", "…", "Chiffré AES-256"]);
    assert.equal(await page.text(".list-state-title"), "Chargement de la quarantaine…");
    assert.equal(await page.page.getByText("Aucun fichier en quarantaine").count(), 0);
    await page.screenshot("quarantine-loading");
  });

  it("shows each entry as text, with its level and size", async () => {
    await openQuarantine({ get_quarantine: { value: list(ENTRIES) } });
    await untilRows(4);
    assert.deepEqual(await texts(".quarantine-name"), ["facture.exe", HOSTILE_NAME, "barre.dll", "bizarre.bin"]);
    assert.deepEqual(await texts(".quarantine-origin"), [
      "Menace : EICAR_Test_File · /home/user/Téléchargements/facture.exe",
      "Menace : PUA.<b>Bundler</b> · /home/user/<i>Bureau</i>/x",
      "Menace : Adware.Generic · /home/user/Téléchargements/facture.exe",
      "Menace : Odd · /home/user/Téléchargements/facture.exe",
    ]);
    assert.deepEqual(await texts(".quarantine-facts"), [
      "2,4 Mo · 12/03/2025 14:05",
      "18,1 Mo · —",
      "600,0 Ko · —",
      // A test-signature file is 68 bytes, not "0,0 Mo".
      "68 octets · —",
    ]);
    assert.deepEqual(await texts(".quarantine-level"), ["Critique", "Moyen", "Faible", "Inconnu"]);
    const colours = await page.page
      .locator(".quarantine-row")
      .evaluateAll((all) => all.map((one) => one.style.getPropertyValue("--c")));
    assert.deepEqual(colours, ["#F43F5E", "#F59E0B", "#10B981", "#8595B3"]);
    assert.deepEqual(await texts(".figure-value"), ["4", "21,1 Mo", "Chiffré AES-256"]);
    assert.deepEqual(await texts(".figure-label"), ["Fichiers en quarantaine", "Espace utilisé", "Protection maximale"]);
    assert.equal(
      await page.page.locator(".figure-value").first().evaluate((value) => getComputedStyle(value).color),
      "rgb(244, 63, 94)",
    );
    assert.equal(await page.count(".quarantine-page img, .quarantine-page b, .quarantine-page i"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
    await page.screenshot("quarantine-normal");
  });

  it("shows an empty quarantine, and still clears it without a sound", async () => {
    await openQuarantine({ get_quarantine: { value: list([]) }, quarantine_clear: { value: null } });
    await untilState("Aucun fichier en quarantaine");
    assert.equal(await page.text(".list-state-glyph"), "✅");
    assert.equal(await page.text(".list-state-text"), "Votre système est propre.");
    assert.deepEqual(await texts(".figure-value"), ["0", "0 octet", "Chiffré AES-256"]);
    assert.equal(
      await page.page.locator(".figure-value").first().evaluate((value) => getComputedStyle(value).color),
      "rgb(255, 255, 255)",
    );
    await page.screenshot("quarantine-empty");
    await page.page.getByText("🗑️ Supprimer tout").click();
    await page.untilCalled("quarantine_clear");
    await page.untilCalled("get_quarantine", 2);
    assert.deepEqual(await page.sounds(), []);
  });

  it("shows a failed load, not sample entries", async () => {
    await openQuarantine({ get_quarantine: { error: "Index illisible <b>x</b>" } });
    await untilState("Impossible de lire la quarantaine");
    assert.equal(await page.text(".list-state-text"), "Index illisible <b>x</b>");
    assert.equal(await page.text(".list-state-glyph"), "⛔");
    assert.deepEqual(await texts(".figure-value"), ["—", "—", "Chiffré AES-256"]);
    assert.equal(await page.count(".quarantine-row"), 0);
    assert.equal(await page.page.getByText("invoice_2024.exe").count(), 0);
    assert.deepEqual(await page.sounds(), []);
    await page.screenshot("quarantine-failure");
  });
});

describe("search and filter", () => {
  const cases = [
    { name: "a threat typed in capitals", text: "EICAR_TEST", choice: "Tous", shown: ["facture.exe"] },
    { name: "a file name", text: "barre", choice: "Tous", shown: ["barre.dll"] },
    { name: "a word of the path only", text: "Téléchargements", choice: "Tous", shown: [] },
    { name: "a level word only", text: "faible", choice: "Tous", shown: [] },
    { name: "a level and a search", text: "e", choice: "Moyen", shown: [HOSTILE_NAME] },
    { name: "a level", text: "", choice: "Faible", shown: ["barre.dll"] },
    { name: "an unknown level under a known one", text: "bizarre", choice: "Critique", shown: [] },
  ];
  for (const { name, text, choice, shown } of cases) {
    it(`finds ${name}`, async () => {
      await openQuarantine({ get_quarantine: { value: list(ENTRIES) } });
      await untilRows(4);
      await search(text);
      await level(choice);
      await untilRows(shown.length);
      assert.deepEqual(await texts(".quarantine-name"), shown);
      assert.equal(await page.text(".figure-value >> nth=0"), "4");
      if (shown.length === 0) {
        assert.equal(await page.text(".list-state-title"), "Aucun résultat");
        assert.equal(await page.text(".list-state-text"), "Essayez de modifier votre recherche.");
      }
    });
  }

  it("offers the four level choices", async () => {
    await openQuarantine({ get_quarantine: { value: list(ENTRIES) } });
    assert.deepEqual(await texts(".filter-list option"), ["Tous les niveaux", "🔴 Critique", "🟡 Moyen", "🟢 Faible"]);
    assert.equal(await page.page.locator(".search-field").getAttribute("placeholder"), "Rechercher un fichier…");
  });
});

describe("actions", () => {
  const actions = [
    { button: "↩️ Restaurer", command: "quarantine_restore", success: "/home/user/Téléchargements/facture.exe" },
    { button: "🗑️ Supprimer", command: "quarantine_delete", success: null },
  ];
  for (const { button, command, success } of actions) {
    it(`"${button}" plays its sound first, then reloads the list`, async () => {
      await openQuarantine({
        get_quarantine: [{ value: list(ENTRIES.slice(0, 2)) }, { value: list(ENTRIES.slice(1, 2)) }],
        [command]: { hold: true },
      });
      await untilRows(2);
      await row("facture.exe").getByText(button, { exact: true }).click();
      const [call] = await page.untilCalled(command);
      assert.deepEqual(call.args, { id: "0123456789abcdef" });
      assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.45 }]);
      assert.equal((await page.callsNamed("get_quarantine")).length, 1);
      await page.release(await page.lastIndexOf(command), { value: success });
      await page.untilCalled("get_quarantine", 2);
      await untilRows(1);
      assert.deepEqual(await texts(".quarantine-name"), [HOSTILE_NAME]);
      assert.equal(await page.count(".quarantine-failure"), 0);
    });

    it(`a failed "${button}" keeps the row and tells why`, async () => {
      await openQuarantine({
        get_quarantine: { value: list(ENTRIES.slice(0, 2)) },
        [command]: [{ error: "Restauration impossible : <b>dossier</b> absent" }, { hold: true }],
      });
      await untilRows(2);
      await row("facture.exe").getByText(button, { exact: true }).click();
      await page.page.locator(".quarantine-failure").waitFor();
      assert.equal(await row("facture.exe").locator(".quarantine-failure").innerText(), "⛔ Restauration impossible : <b>dossier</b> absent");
      assert.equal(await page.count(".quarantine-row"), 2);
      assert.equal((await page.callsNamed("get_quarantine")).length, 1);
      assert.deepEqual(await page.sounds(), [{ name: "success", volume: 0.45 }]);
      await page.screenshot(`quarantine-${command}-failed`);
      // Trying again clears the old failure while the call runs.
      await row("facture.exe").getByText(button, { exact: true }).click();
      await page.untilCalled(command, 2);
      await page.until(async () => (await page.count(".quarantine-failure")) === 0, "no failure");
    });
  }

  it('"🗑️ Supprimer tout" plays its sound and reloads the list', async () => {
    await openQuarantine({
      get_quarantine: [{ value: list(ENTRIES) }, { value: list([]) }],
      quarantine_clear: { value: null },
    });
    await untilRows(4);
    await page.page.getByText("🗑️ Supprimer tout").click();
    await page.untilCalled("quarantine_clear");
    await untilState("Aucun fichier en quarantaine");
    assert.deepEqual(await page.sounds(), [{ name: "success", volume: 0.55 }]);
    assert.deepEqual((await page.callsNamed("quarantine_clear"))[0].args, {});
  });

  it('a failed "🗑️ Supprimer tout" keeps the list and tells why', async () => {
    await openQuarantine({ get_quarantine: { value: list(ENTRIES) }, quarantine_clear: { error: "Coffre verrouillé" } });
    await untilRows(4);
    await page.page.getByText("🗑️ Supprimer tout").click();
    await page.page.locator(".action-failure").waitFor();
    assert.equal(await page.text(".action-failure"), "⛔ Coffre verrouillé");
    assert.equal(await page.count(".quarantine-row"), 4);
    assert.equal((await page.callsNamed("get_quarantine")).length, 1);
    assert.deepEqual(await page.sounds(), [{ name: "success", volume: 0.55 }]);
  });

  it("shows the failure of the reload that follows an action", async () => {
    await openQuarantine({
      get_quarantine: [{ value: list(ENTRIES) }, { error: "Index illisible" }],
      quarantine_delete: { value: null },
    });
    await untilRows(4);
    await row("barre.dll").getByText("🗑️ Supprimer", { exact: true }).click();
    await untilState("Impossible de lire la quarantaine");
    assert.equal(await page.count(".quarantine-row"), 0);
  });

  it("drops an answer that comes after the page was left", async () => {
    await openQuarantine({ get_quarantine: [{ hold: true }, { value: list([]) }] });
    const first = await page.lastIndexOf("get_quarantine");
    await page.page.locator(".nav-entry", { hasText: "Historique" }).click();
    await page.page.locator(".nav-entry", { hasText: "Quarantaine" }).click();
    await page.untilCalled("get_quarantine", 2);
    await untilState("Aucun fichier en quarantaine");
    await page.release(first, { value: list(ENTRIES) });
    await page.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.equal(await page.count(".quarantine-row"), 0);
  });
});

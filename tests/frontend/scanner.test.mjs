// The scanner page: page scans and their results, the removable drives and the
// sandbox.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserForFile, SKIPPED_FOLDERS } from "./kit/browser.mjs";

const NNBSP = "\u202F";
const HOSTILE_NAME = '/home/user/<img src=x onerror="window.__ran=1"><b>facture</b>.pdf.exe';

const session = browserForFile();
const SIZES = [
  { width: 1080, height: 700 },
  { width: 1600, height: 1000 },
];
let page;

function summary(fields = {}) {
  return {
    files_scanned: 0,
    threats_found: 0,
    bytes_scanned: 0,
    duration_ms: 0,
    results: [],
    error: null,
    skipped_folders: {},
    files_over_cap: 0,
    unreadable_files: 0,
    ...fields,
  };
}

const INFECTED = summary({
  files_scanned: 48213,
  threats_found: 2,
  duration_ms: 12345,
  results: [
    {
      path: HOSTILE_NAME,
      infected: true,
      detections: [
        { rule: "EICAR_Test", family: "Test", severity: "test", description: "<b>fichier test</b>" },
        { rule: "Ransom_Note", family: "", severity: "high", description: "Note de rançon" },
      ],
      quarantined: true,
    },
    {
      path: "/home/user/Bureau/outil.exe",
      infected: true,
      detections: [{ rule: "Odd", family: "Inconnue", severity: "bizarre", description: "" }],
      quarantined: false,
    },
  ],
});

function drive(fields = {}) {
  return {
    mount: "/media/user/CLE",
    name: "CLE",
    total_gb: 15.987,
    free_gb: 12.04,
    write_protected: false,
    protect_pending: false,
    key: "2f6d656469612f757365722f434c45",
    ...fields,
  };
}

async function openScanner(answers = {}, size = undefined) {
  page = await session.open({ storage: { talvo_tour_seen: "1" }, answers, size });
  await page.page.locator(".nav-entry", { hasText: "Scanner" }).click();
  await page.page.locator(".scanner-title").waitFor();
  await page.untilCalled("list_usb");
  return page;
}

function tile(title) {
  return page.page.locator(".mode-tile", { hasText: title });
}

async function untilText(selector, expected) {
  await page.until(async () => {
    if ((await page.count(selector)) === 0) return false;
    return (await page.text(selector)) === expected;
  }, `${selector} to read ${expected}`);
}

describe("page scans", () => {
  it("shows the progress, then the counts of a clean scan", async () => {
    await openScanner({ scan_quick: { hold: true } });
    await page.screenshot("scanner-idle");
    await tile("Scan Rapide").click();
    await page.untilCalled("scan_quick");
    await untilText(".progress-line", "Analyse en cours…");
    assert.equal(await page.text(".progress-file"), "Initialisation…");
    await page.emit("scan_progress", { file: "/home/user/Documents/rapport.odt", done: 1234, label: "Analyse rapide" });
    await untilText(".progress-count", `1${NNBSP}234 fichiers`);
    assert.equal(await page.text(".progress-file"), "/home/user/Documents/rapport.odt");
    await page.screenshot("scanner-scanning");

    await page.release(await page.lastIndexOf("scan_quick"), {
      value: summary({ files_scanned: 1523, duration_ms: 4321 }),
    });
    await page.page.locator(".scan-clean").waitFor();
    assert.equal(await page.count(".progress-panel"), 0);
    assert.deepEqual(await page.page.locator(".stat-value").allInnerTexts(), [
      `1${NNBSP}523`,
      "0",
      "4,32 s",
    ]);
    assert.deepEqual(await page.page.locator(".stat-label").allInnerTexts(), [
      "Fichiers analysés",
      "Menaces trouvées",
      "Durée",
    ]);
    assert.equal(await page.text(".scan-clean"), "✅ Aucune menace détectée. Système sain.");
    assert.deepEqual(await page.untilSounds(1), [{ name: "scan_complete", volume: 0.5 }]);
  });

  it("lists the infected files with their detections, names shown as text", async () => {
    await openScanner({ scan_full: { value: INFECTED } });
    await tile("Scan Complet").click();
    await page.page.locator(".threat-entry").first().waitFor();
    assert.deepEqual(await page.page.locator(".threat-path").allInnerTexts(), [
      HOSTILE_NAME,
      "/home/user/Bureau/outil.exe",
    ]);
    const chips = page.page.locator(".detection-chip");
    assert.deepEqual(await chips.allInnerTexts(), [
      "⚠ EICAR_Test · Test",
      "⚠ Ransom_Note",
      "⚠ Odd · Inconnue",
    ]);
    assert.equal(await chips.nth(0).getAttribute("title"), "<b>fichier test</b>");
    const colours = await chips.evaluateAll((all) => all.map((chip) => chip.style.getPropertyValue("--c")));
    assert.deepEqual(colours, ["#22D3EE", "#F43F5E", "#8595B3"]);
    assert.equal(await page.count(".scan-result img, .scan-result b"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
    assert.deepEqual(await page.untilSounds(1), [{ name: "threat_detected", volume: 0.6 }]);
    assert.equal(await page.text(".stat-value.danger-text"), "2");
    // What became of each: one in quarantine, one left in place.
    assert.equal(await page.text(".scan-outcome-held"), "🔒 1 menace mise en quarantaine");
    assert.equal(await page.text(".scan-outcome-left"), "⚠️ 1 menace non traitée : le fichier est resté en place.");
    assert.deepEqual(await page.page.locator(".threat-fate").allInnerTexts(), ["🔒 En quarantaine", "⚠️ Non traitée"]);
    assert.equal(await page.count(".scan-clean"), 0);
    await page.screenshot("scanner-results");
    await page.page.locator(".scan-outcome-open").click();
    await page.page.locator(".quarantine-page").waitFor();
  });

  it("says every threat went into quarantine in the plural", async () => {
    const held = INFECTED.results.map((result) => ({ ...result, quarantined: true }));
    await openScanner({ scan_full: { value: { ...INFECTED, results: held } } });
    await tile("Scan Complet").click();
    await page.page.locator(".scan-outcome").waitFor();
    assert.equal(await page.text(".scan-outcome-held"), "🔒 2 menaces mises en quarantaine");
    assert.equal(await page.count(".scan-outcome-left"), 0);
    assert.equal(await page.text(".scan-outcome-open"), "Voir la quarantaine →");
  });

  // A scan that left something unread is never called sound.
  const partial = [
    {
      name: "folders skipped by design",
      fields: { skipped_folders: { ".git": 1, node_modules: 3, build: 1 } },
      lines: ["📁 5 dossiers ignorés par conception : node_modules (3), .git (1), build (1)"],
    },
    {
      name: "a file past the read cap",
      fields: { files_over_cap: 1 },
      lines: ["📄 1 fichier de plus de 64 Mo lu en partie : seuls les 64 premiers Mo sont analysés"],
    },
    {
      name: "unreadable files",
      fields: { unreadable_files: 1200 },
      lines: [`🚫 1${NNBSP}200 fichiers illisibles (accès refusé ou fichier disparu)`],
    },
    {
      name: "archive members that could not be read",
      fields: { unscanned_members: 2 },
      lines: ["🗜️ 2 éléments d’archive ou de courriel non analysés (chiffrés, endommagés ou au-delà des limites d’analyse)"],
    },
    {
      name: "a member read only up to the member cap",
      fields: {
        unscanned_members: 1,
        unscanned_reason: "/home/user/grand.zip → grand.bin : lu en partie : seuls les 64 Mo du début sont analysés",
      },
      lines: [
        "🗜️ 1 élément d’archive ou de courriel non analysé (chiffré, endommagé ou au-delà des limites d’analyse) — /home/user/grand.zip → grand.bin : lu en partie : seuls les 64 Mo du début sont analysés",
      ],
    },
    {
      name: "a corrupt archive among other unread members",
      fields: { unscanned_members: 3, unscanned_reason: "/home/user/coupe.zip → a.bin : endommagé : Truncated ZIP file data" },
      lines: [
        "🗜️ 3 éléments d’archive ou de courriel non analysés (chiffrés, endommagés ou au-delà des limites d’analyse) — premier : /home/user/coupe.zip → a.bin : endommagé : Truncated ZIP file data",
      ],
    },
  ];
  for (const { name, fields, lines } of partial) {
    it(`does not call a scan with ${name} sound`, async () => {
      await openScanner({ scan_quick: { value: summary({ files_scanned: 12, ...fields }) } });
      await tile("Scan Rapide").click();
      await page.page.locator(".scan-unread").waitFor();
      assert.equal(
        await page.text(".scan-clean"),
        "ℹ️ Aucune menace détectée dans les fichiers lus. L’analyse est partielle : voir ci-dessous.",
      );
      assert.ok(!(await page.text(".scan-result")).includes("sain"));
      assert.equal(await page.text(".scan-unread-title"), "Ce que l’analyse n’a pas lu");
      assert.deepEqual(await page.page.locator(".scan-unread-line").allInnerTexts(), lines);
      if (name === "folders skipped by design") await page.screenshot("scanner-partial");
    });
  }

  for (const size of [{ width: 1080, height: 700 }, { width: 1600, height: 1000 }]) {
    it(`brings a finished scan's result into view at ${size.width}×${size.height}`, async () => {
      await openScanner({ scan_full: { value: INFECTED } }, size);
      await tile("Scan Complet").click();
      await page.page.locator(".scan-result .threat-entry").first().waitFor();
      // The figures and the first file of the list, together in the window.
      await page.until(
        () =>
          page.page.evaluate(() =>
            [".scan-result .stat-cards", ".scan-result .threat-entry"].every((selector) => {
              const box = document.querySelector(selector).getBoundingClientRect();
              return box.top >= 0 && box.bottom <= window.innerHeight;
            }),
          ),
        "the figures and the list in view",
      );
      await page.screenshot(`scanner-result-in-view-${size.width}x${size.height}`);
    });
  }

  it("tells what a scan with threats did not read either", async () => {
    await openScanner({ scan_full: { value: { ...INFECTED, unreadable_files: 1 } } });
    await tile("Scan Complet").click();
    await page.page.locator(".scan-unread").waitFor();
    assert.deepEqual(await page.page.locator(".scan-unread-line").allInnerTexts(), [
      "🚫 1 fichier illisible (accès refusé ou fichier disparu)",
    ]);
  });

  it("says how many archive or mail members could not be scanned, and only then", async () => {
    await openScanner({ scan_quick: [{ value: summary({ files_scanned: 12, unscanned_members: 3 }) }, { value: summary() }] });
    await tile("Scan Rapide").click();
    await untilText(
      ".scan-unread-line",
      "🗜️ 3 éléments d’archive ou de courriel non analysés (chiffrés, endommagés ou au-delà des limites d’analyse)",
    );
    assert.equal(await page.count(".scan-clean"), 1);
    await tile("Scan Rapide").click();
    await page.untilCalled("scan_quick", 2);
    await page.until(async () => (await page.count(".scan-unread")) === 0, "the line gone");
  });

  const failures = [
    { name: "an error in the result", answer: { value: summary({ error: "Chemin introuvable: /x" }) }, text: "Chemin introuvable: /x" },
    { name: "a failed call", answer: { error: "task scan_quick panicked" }, text: "task scan_quick panicked" },
  ];
  for (const { name, answer, text } of failures) {
    it(`shows only the error for ${name}`, async () => {
      await openScanner({ scan_quick: answer });
      await tile("Scan Rapide").click();
      await untilText(".scan-error", text);
      assert.equal(await page.count(".stat-card"), 0);
      assert.deepEqual(await page.untilSounds(1), [{ name: "error", volume: 0.5 }]);
    });
  }

  it("drops the answer and the sound of a superseded scan", async () => {
    await openScanner({ scan_full: { hold: true }, scan_quick: { hold: true } });
    await tile("Scan Complet").click();
    await page.untilCalled("scan_full");
    const full = await page.lastIndexOf("scan_full");
    await tile("Scan Rapide").click();
    await page.untilCalled("scan_quick");
    const quick = await page.lastIndexOf("scan_quick");

    await page.release(quick, { value: summary({ files_scanned: 7 }) });
    await page.page.locator(".scan-clean").waitFor();
    await page.release(full, { value: INFECTED });
    await page.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.equal(await page.count(".threat-entry"), 0);
    assert.equal(await page.page.locator(".stat-value").first().innerText(), "7");
    assert.deepEqual(await page.sounds(), [{ name: "scan_complete", volume: 0.5 }]);
  });

  it("drops an answer that comes after the page was left", async () => {
    await openScanner({ scan_quick: { hold: true } });
    await tile("Scan Rapide").click();
    await page.untilCalled("scan_quick");
    await page.page.locator(".nav-entry", { hasText: "Historique" }).click();
    await page.page.locator(".nav-entry", { hasText: "Scanner" }).click();
    await page.untilCalled("list_usb", 2);
    await page.release(await page.lastIndexOf("scan_quick"), { value: INFECTED });
    await page.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.equal(await page.count(".scan-result, .progress-panel"), 0);
    assert.deepEqual(await page.sounds(), []);
  });

  const dialogs = [
    { tile: "Scanner Fichier", title: "Choisir un fichier à analyser", directory: false },
    { tile: "Scanner Dossier", title: "Choisir un dossier à analyser", directory: true },
  ];
  for (const dialog of dialogs) {
    it(`"${dialog.tile}" scans the chosen path`, async () => {
      await openScanner({ "dialog:open": { value: "/home/user/a scanner" }, scan_path: { value: summary() } });
      await tile(dialog.tile).click();
      const [open] = await page.untilCalled("dialog:open");
      assert.deepEqual(open.args, { title: dialog.title, directory: dialog.directory, multiple: false });
      const [scan] = await page.untilCalled("scan_path");
      assert.deepEqual(scan.args, { path: "/home/user/a scanner" });
    });

    for (const [name, answer] of [
      ["cancelled", { value: null }],
      ["failed", { error: "dialogue indisponible" }],
    ]) {
      it(`"${dialog.tile}" with a ${name} dialog starts nothing`, async () => {
        await openScanner({ "dialog:open": answer });
        await tile(dialog.tile).click();
        await page.untilCalled("dialog:open");
        await page.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        assert.equal((await page.callsNamed("scan_path")).length, 0);
        assert.equal(await page.count(".progress-panel"), 0);
        assert.deepEqual(await page.sounds(), []);
      });
    }
  }
});

describe("drives", () => {
  it("says when no drive is there", async () => {
    await openScanner();
    assert.equal(
      await page.text(".drive-empty"),
      "Aucun périphérique amovible détecté. Connectez une clé USB puis actualisez.",
    );
  });

  it("shows each drive with its state", async () => {
    await openScanner({
      list_usb: {
        value: [
          drive(),
          drive({ mount: "/media/user/SD", name: "", write_protected: true, key: "2f6d656469612f757365722f5344" }),
          drive({
            mount: "/media/user/<b>X</b>",
            name: "<i>n</i>",
            write_protected: true,
            protect_pending: true,
            key: "2f6d656469612f757365722f3c623e583c2f623e",
          }),
        ],
      },
    });
    await page.page.locator(".drive-row").first().waitFor();
    assert.deepEqual(await page.page.locator(".drive-name").allInnerTexts(), [
      "/media/user/CLE · CLE",
      "/media/user/SD",
      "/media/user/<b>X</b> · <i>n</i>",
    ]);
    assert.deepEqual(await page.page.locator(".drive-space").allInnerTexts(), [
      "12,0 Go libres / 16,0 Go",
      "12,0 Go libres / 16,0 Go 🔒 Protégée en écriture",
      "12,0 Go libres / 16,0 Go ⚠️ Rebranchez la clé pour appliquer",
    ]);
    const protection = page.page.locator(".drive-buttons .outline-button:first-child");
    assert.deepEqual(await protection.allInnerTexts(), [
      "🔒 Protéger en écriture",
      "🔓 Retirer la protection",
      "🔓 Retirer la protection",
    ]);
    assert.equal(
      await protection.first().getAttribute("title"),
      "On peut ouvrir la clé, mais plus rien y écrire ni y copier",
    );
    assert.equal(await page.count(".drive-panel b, .drive-panel i"), 0);
    await page.screenshot("scanner-drives");
  });

  // A listing that fails says why in place of the drives, whatever asked for
  // it: neither an old list nor "no drive" would be true.
  const relists = [
    { name: "usb_changed", again: () => page.emit("usb_changed", null) },
    { name: "refreshing", again: () => page.page.getByText("🔄 Actualiser").click() },
  ];
  for (const { name, again } of relists) {
    it(`tells why the list failed after ${name}, then lists again`, async () => {
      await openScanner({ list_usb: [{ value: [drive()] }, { error: "Périphériques illisibles : échec" }, { value: [drive()] }] });
      await page.page.locator(".drive-row").waitFor();
      await again();
      await page.page.locator(".drive-list-failure").waitFor();
      assert.equal(await page.text(".drive-list-failure"), "⛔ Périphériques illisibles : échec");
      assert.equal(await page.count(".drive-row"), 0);
      await again();
      await page.page.locator(".drive-row").waitFor();
      assert.equal(await page.count(".drive-list-failure"), 0);
    });
  }

  const protections = [
    {
      name: "a done protection",
      answer: { value: [{ mount: "E:\\", ok: true, pending: false, message: "Clé protégée." }] },
      status: "✅ Clé protégée.",
      sound: "success",
    },
    {
      name: "a pending protection",
      answer: { value: [{ ok: true, pending: true, message: "Rebranchez la clé." }] },
      status: "⚠️ Rebranchez la clé.",
      sound: "success",
    },
    {
      name: "a refused protection",
      answer: { value: [{ ok: false, pending: false, message: "Droits refusés." }] },
      status: "⛔ Droits refusés.",
      sound: "error",
    },
    {
      name: "a failed call",
      answer: { error: "Opération interrompue : task panicked" },
      status: "⛔ Opération interrompue : task panicked",
      sound: "error",
    },
  ];
  for (const { name, answer, status, sound } of protections) {
    it(`tells the outcome of ${name} and reloads the list`, async () => {
      await openScanner({ list_usb: { value: [drive()] }, usb_write_protect: [{ hold: true }] });
      await page.page.getByText("🔒 Protéger en écriture").click();
      const [call] = await page.untilCalled("usb_write_protect");
      assert.deepEqual(call.args, { mounts: ["2f6d656469612f757365722f434c45"], enable: true });
      await untilText(".drive-status", "Protection de /media/user/CLE en écriture…");
      assert.equal(await page.text(".drive-buttons .outline-button:first-child"), "…");
      await page.release(await page.lastIndexOf("usb_write_protect"), answer);
      await untilText(".drive-status", status);
      await page.untilCalled("list_usb", 2);
      assert.deepEqual(await page.untilSounds(1), [{ name: sound, volume: 0.45 }]);
    });
  }

  it("releases a protected drive and shows no line for an empty answer", async () => {
    await openScanner({
      list_usb: [{ value: [drive({ write_protected: true })] }, { error: "échec" }],
      usb_write_protect: { value: [] },
    });
    await page.page.getByText("🔓 Retirer la protection").click();
    const [call] = await page.untilCalled("usb_write_protect");
    assert.equal(call.args.enable, false);
    await page.page.locator(".drive-empty").waitFor();
    assert.equal(await page.count(".drive-status"), 0);
    assert.deepEqual(await page.untilSounds(1), [{ name: "error", volume: 0.45 }]);
  });

  it("restores the hidden files and tells the answer", async () => {
    await openScanner({ list_usb: { value: [drive()] }, usb_restore: { value: "12 fichiers rendus visibles." } });
    await page.page.getByText("↩️ Restaurer").click();
    const [call] = await page.untilCalled("usb_restore");
    assert.deepEqual(call.args, { mount: "2f6d656469612f757365722f434c45" });
    await untilText(
      ".drive-status",
      "✅ /media/user/CLE — 12 fichiers rendus visibles. ⚠️ Tout fichier infecté détecté est déjà isolé en quarantaine (ne le restaurez pas).",
    );
    assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.5 }]);
    assert.equal((await page.callsNamed("list_usb")).length, 1);
  });

  it("tells a partial restore as one that still needs the user", async () => {
    const partial =
      "Restauration partielle : les fichiers cachés/système ont été rendus visibles, sauf dans 1 dossier illisible — /media/user/CLE/x a changé pendant le parcours.";
    await openScanner({ list_usb: { value: [drive()] }, usb_restore: { value: partial } });
    await page.page.getByText("↩️ Restaurer").click();
    await untilText(
      ".drive-status",
      `⚠️ /media/user/CLE — ${partial} ⚠️ Tout fichier infecté détecté est déjà isolé en quarantaine (ne le restaurez pas).`,
    );
    assert.deepEqual(await page.untilSounds(1), [{ name: "warning", volume: 0.5 }]);
  });

  it("tells a failed restore", async () => {
    await openScanner({ list_usb: { value: [drive()] }, usb_restore: { error: "Restauration interrompue : x" } });
    await page.page.getByText("↩️ Restaurer").click();
    await untilText(".drive-status", "⛔ Restauration interrompue : x");
    assert.deepEqual(await page.untilSounds(1), [{ name: "error", volume: 0.45 }]);
  });

  const driveScans = [
    {
      name: "a clean drive",
      protectedDrive: false,
      report: { files_scanned: 1200, threats_found: 0, quarantined: 0 },
      text: "/media/user/CLE — 1\u202F200 fichiers analysés, 0 menace, 0 mise en quarantaine.",
      sound: "scan_complete",
      threats: false,
    },
    {
      name: "threats kept on a protected drive",
      protectedDrive: true,
      report: { files_scanned: 30, threats_found: 2, quarantined: 1 },
      text:
        "/media/user/CLE — 30 fichiers analysés, 2 menaces, 1 mise en quarantaine. La clé est protégée en écriture : retirez la protection pour que TALVO puisse isoler les menaces, puis remettez-la.",
      sound: "threat_detected",
      threats: true,
    },
    {
      name: "threats kept on a writable drive",
      protectedDrive: false,
      report: { files_scanned: 30, threats_found: 2, quarantined: 1 },
      text: "/media/user/CLE — 30 fichiers analysés, 2 menaces, 1 mise en quarantaine.",
      sound: "threat_detected",
      threats: true,
    },
    {
      name: "a drive with an archive member left unscanned",
      protectedDrive: false,
      report: {
        files_scanned: 12,
        threats_found: 0,
        quarantined: 0,
        unscanned_members: 1,
        unscanned_reason: "/media/user/CLE/a.zip → b.bin : chiffré",
      },
      text:
        "/media/user/CLE — 12 fichiers analysés, 0 menace, 0 mise en quarantaine. Analyse partielle : 1 élément d’archive ou de courriel non analysé — /media/user/CLE/a.zip → b.bin : chiffré.",
      sound: "scan_complete",
      threats: false,
      partial: true,
    },
  ];
  for (const { name, protectedDrive, report, text, sound, threats, partial } of driveScans) {
    it(`scans ${name}`, async () => {
      await openScanner({
        list_usb: { value: [drive({ write_protected: protectedDrive })] },
        scan_usb: { hold: true },
      });
      await page.page.locator(".scan-button").click();
      const [call] = await page.untilCalled("scan_usb");
      assert.deepEqual(call.args, { mount: "2f6d656469612f757365722f434c45" });
      await untilText(".scan-button", "Analyse…");
      assert.equal(await page.page.locator(".scan-button").isDisabled(), true);
      await page.page.locator(".progress-panel").waitFor();
      await page.release(await page.lastIndexOf("scan_usb"), {
        value: { mount: "/media/user/CLE", duration_ms: 5, error: null, ...report },
      });
      await untilText(".drive-result", text);
      const kind = threats ? ".drive-result.threats" : partial ? ".drive-result.partial" : ".drive-result.clean";
      assert.equal(await page.count(kind), 1);
      assert.equal(await page.count(".progress-panel"), 0);
      assert.deepEqual(await page.untilSounds(1), [{ name: sound, volume: 0.55 }]);
    });
  }

  it("tells a failed drive scan", async () => {
    await openScanner({ list_usb: { value: [drive()] }, scan_usb: { error: "Scan interrompu" } });
    await page.page.locator(".scan-button").click();
    await untilText(".drive-result", "Erreur : Scan interrompu");
    assert.deepEqual(await page.untilSounds(1), [{ name: "error", volume: 0.5 }]);
  });
});

describe("sandbox", () => {
  function report(fields = {}) {
    return {
      file_name: "x.exe",
      size_bytes: 2048,
      entropy: 5.5,
      is_pe: false,
      detections: [],
      iocs: [],
      verdict: "Propre",
      error: null,
      ...fields,
    };
  }

  async function analyse(text, how = "button") {
    await page.page.locator(".sandbox-field").fill(text);
    if (how === "enter") await page.page.locator(".sandbox-field").press("Enter");
    else await page.page.locator(".sandbox-button").click();
  }

  it("starts nothing for a blank field", async () => {
    await openScanner();
    await analyse("   ");
    await analyse("  ", "enter");
    assert.equal((await page.callsNamed("sandbox_analyze")).length, 0);
  });

  const reports = [
    {
      name: "a packed executable",
      fields: {
        entropy: 7.21,
        is_pe: true,
        executable_kind: "PE",
        verdict: "Malveillant",
        detections: ["Packer (UPX)", "<b>x</b>"],
        iocs: ["http://exemple.invalid", "cmd.exe"],
      },
      facts: "Malveillant Entropie : 7,21/8 (empaqueté ?) 🧱 Exécutable PE 2,0 Ko",
      colour: "#F43F5E",
      sound: "threat_detected",
    },
    {
      name: "the entropy limit",
      fields: { entropy: 7.2, verdict: "Suspect" },
      facts: "Suspect Entropie : 7,20/8 📄 Non-exécutable 2,0 Ko",
      colour: "#F59E0B",
      sound: "warning",
    },
    {
      name: "an unknown verdict",
      fields: { verdict: "Étrange", size_bytes: 1536 },
      facts: "Étrange Entropie : 5,50/8 📄 Non-exécutable 1,5 Ko",
      colour: "#8595B3",
      sound: "scan_complete",
    },
  ];
  for (const { name, fields, facts, colour, sound } of reports) {
    it(`reports ${name}`, async () => {
      await openScanner({ sandbox_analyze: { value: report(fields) } });
      await analyse(" /home/user/x.exe", "enter");
      const [call] = await page.untilCalled("sandbox_analyze");
      assert.deepEqual(call.args, { path: " /home/user/x.exe" });
      await page.page.locator(".sandbox-facts").waitFor();
      assert.equal((await page.text(".sandbox-facts")).replace(/\s+/g, " ").trim(), facts);
      assert.equal(
        await page.page.locator(".verdict-chip").evaluate((chip) => chip.style.getPropertyValue("--c")),
        colour,
      );
      assert.deepEqual(await page.untilSounds(1), [{ name: sound, volume: 0.55 }]);
      if (name === "a packed executable") await page.screenshot("scanner-sandbox");
    });
  }

  it("lists detections and indicators as text", async () => {
    await openScanner({
      sandbox_analyze: {
        value: report({ detections: ["Packer (UPX)", "<b>x</b>"], iocs: ["a.invalid", "cmd.exe"] }),
      },
    });
    await analyse("/x");
    await page.page.locator(".sandbox-detections").waitFor();
    assert.equal(await page.text(".sandbox-detections"), "⚠ Détections : Packer (UPX), <b>x</b>");
    assert.equal(await page.text(".sandbox-iocs"), "🔎 Indicateurs trouvés : a.invalid · cmd.exe");
    assert.equal(await page.count(".sandbox-report b"), 0);
  });

  // A program of this host is an executable; a scheme without its host, or
  // an empty text, is no indicator. At both window sizes.
  const kinds = [
    { name: "an ELF program", fields: { is_pe: true, executable_kind: "ELF" }, kind: "🧱 Exécutable ELF" },
    { name: "a #! script", fields: { is_pe: true, executable_kind: "script" }, kind: "🧱 Exécutable (script #!)" },
    { name: "a Windows program", fields: { is_pe: true, executable_kind: "PE" }, kind: "🧱 Exécutable PE" },
    { name: "a text file", fields: { is_pe: false, executable_kind: "" }, kind: "📄 Non-exécutable" },
  ];
  for (const size of SIZES) {
    for (const { name, fields, kind } of kinds) {
      it(`tells ${name} as "${kind}" at ${size.width}×${size.height}`, async () => {
        await openScanner(
          {
            sandbox_analyze: {
              value: report({ ...fields, iocs: ["https://", "", "http://www.gnu.org", "powershell"] }),
            },
          },
          size,
        );
        await analyse("/usr/bin/ls");
        await page.page.locator(".sandbox-facts").waitFor();
        assert.equal(await page.text(".sandbox-kind"), kind);
        assert.equal(await page.text(".sandbox-iocs"), "🔎 Indicateurs trouvés : http://www.gnu.org · powershell");
        assert.equal(await page.page.getByText("IOC").count(), 0);
        if (fields.executable_kind === "ELF") await page.screenshot(`scanner-sandbox-elf-${size.width}`);
      });
    }
  }

  it("shows no indicator line when only bare schemes were answered", async () => {
    await openScanner({ sandbox_analyze: { value: report({ iocs: ["https://", "http://", " "] }) } });
    await analyse("/x");
    await page.page.locator(".sandbox-facts").waitFor();
    assert.equal(await page.count(".sandbox-iocs"), 0);
  });

  const errors = [
    { name: "an unreadable file", answer: { value: report({ verdict: "Erreur", error: "Lecture impossible : x" }) }, text: "Lecture impossible : x", sound: "scan_complete" },
    { name: "a failed call", answer: { error: "task sandbox_analyze panicked" }, text: "task sandbox_analyze panicked", sound: "error" },
  ];
  for (const { name, answer, text, sound } of errors) {
    it(`shows the error of ${name}`, async () => {
      await openScanner({ sandbox_analyze: answer });
      await analyse("/x");
      await untilText(".sandbox-error", text);
      assert.equal(await page.count(".sandbox-facts"), 0);
      const played = await page.untilSounds(1);
      assert.equal(played[0].name, sound);
    });
  }

  it("is busy while the analysis runs", async () => {
    await openScanner({ sandbox_analyze: { hold: true } });
    await analyse("/x");
    await untilText(".sandbox-button", "Analyse…");
    assert.equal(await page.page.locator(".sandbox-button").isDisabled(), true);
    await page.page.locator(".sandbox-field").press("Enter");
    assert.equal((await page.callsNamed("sandbox_analyze")).length, 1);
    await page.release(await page.lastIndexOf("sandbox_analyze"), { value: report() });
    await untilText(".sandbox-button", "🧪 Analyser");
  });
});

// The folders every scan leaves out are named where scans start, as the
// native side answers them, or the reason they could not be had.
describe("folders left out", () => {
  const cases = [
    { name: "names them", answer: { value: SKIPPED_FOLDERS }, shown: SKIPPED_FOLDERS.join(", ") },
    { name: "says why they are unknown", answer: { error: "Command skipped_folders not found" }, shown: "liste indisponible : Command skipped_folders not found" },
  ];
  for (const { name, answer, shown } of cases) {
    it(`${name} under the scan tiles`, async () => {
      await openScanner({ skipped_folders: answer });
      await untilText(".skipped-folders", `📁 Dossiers jamais analysés, où qu’ils soient : ${shown}`);
      assert.equal(await page.count(".skipped-folders"), 1);
    });
  }
});

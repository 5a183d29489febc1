// The optimisation page: the run's events, pauses and report, the dialog, the
// advanced tools and their modal, and the startup, services and process
// lists, in their normal, empty and failure states.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserForFile } from "./kit/browser.mjs";

const MIB = 1024 * 1024;
const HOSTILE = '<img src=x onerror="window.__ran=1">';

const session = browserForFile();
const SIZES = [
  { width: 1080, height: 700 },
  { width: 1600, height: 1000 },
];
let page;

const CLEAN_REPORT = {
  files_deleted: 12,
  dirs_deleted: 3,
  bytes_freed: 2 * MIB - 1,
  locked: 0,
  scheduled_reboot: 0,
  elevated: false,
};

const QUIET_LISTS = {
  list_startup: { value: [] },
  list_services: { value: [] },
  system_snapshot: { value: { processes: [] } },
  "event:emit": { value: null },
  notify_if_hidden: { value: null },
  log_action: { value: null },
};

async function openOptimisation(answers = {}, options = {}) {
  page = await session.open({
    storage: { talvo_tour_seen: "1" },
    clock: true,
    answers: { ...QUIET_LISTS, ...answers },
    ...options,
  });
  await page.page.locator(".nav-entry", { hasText: "Optimisation" }).click();
  await page.page.locator(".optimisation-page").waitFor();
  await page.tick();
  return page;
}

function texts(selector) {
  return page.page.locator(selector).allInnerTexts();
}

async function emitted() {
  return (await page.callsNamed("event:emit")).map((call) => call.args);
}

async function launch() {
  await page.page.locator(".optim-launch").click();
  await page.page.locator(".confirm-launch").click();
}

async function tile(key) {
  await page.page.locator(`.task-tile[data-task="${key}"]`).click();
}

describe("run", () => {
  it("runs the initial tasks with their events, pauses and report", async () => {
    await openOptimisation({
      clean_files: { hold: true },
      list_startup: [{ value: [] }, { hold: true }],
    });
    assert.deepEqual(await page.page.locator(".task-tile.ticked").evaluateAll((all) => all.map((one) => one.dataset.task)), [
      "temp",
      "startup",
    ]);
    await launch();
    await page.untilCalled("clean_files");
    assert.deepEqual((await page.callsNamed("clean_files"))[0].args, { deep: false });
    assert.equal(await page.text(".optim-progress-value"), "25%");
    assert.equal(await page.page.locator(".optim-launch").isDisabled(), true);
    await page.screenshot("optimisation-running");

    await page.release(await page.lastIndexOf("clean_files"), { value: CLEAN_REPORT });
    await page.page.clock.runFor(150);
    assert.equal((await page.callsNamed("list_startup")).length, 1, "the next task waits 200 ms");
    await page.page.clock.runFor(100);
    await page.untilCalled("list_startup", 2);
    assert.equal(await page.text(".optim-progress-value"), "75%");
    await page.release(await page.lastIndexOf("list_startup"), {
      value: [
        { name: "a", location: "HKCU", command: "a", enabled: true, can_toggle: true },
        { name: "b", location: "HKCU", command: "b", enabled: false, can_toggle: true },
      ],
    });
    await page.page.clock.runFor(150);
    assert.equal((await emitted()).some((one) => one.event === "optim_done"), false, "the last task waits too");
    await page.page.clock.runFor(100);
    await page.untilCalled("log_action");

    assert.deepEqual(await emitted(), [
      { event: "optim_progress", payload: { label: "Optimisation", percent: 0 } },
      { event: "optim_progress", payload: { label: "Fichiers Temporaires", percent: 25 } },
      { event: "optim_progress", payload: { label: "Démarrage", percent: 75 } },
      { event: "optim_done", payload: { count: 2, freedMb: 1, freed_bytes: 2 * MIB - 1 } },
    ]);
    const lines = [
      "• Fichiers temporaires : 12 fichiers et 3 dossiers supprimés, 2,1 Mo libérés.",
      "• Démarrage : 1 programme se lance avec la session (1 déjà désactivé). Désactivez les inutiles dans « Programmes au démarrage ».",
    ];
    assert.equal(await page.text(".report-title"), "Rapport d'Optimisation");
    assert.equal(await page.text(".report-body"), lines.join("\n"));
    assert.deepEqual(await texts(".last-report-line"), lines);
    assert.deepEqual((await page.callsNamed("notify_if_hidden"))[0].args, {
      title: "⚡ Optimisation terminée",
      body: "2 tâches exécutées · 2,1 Mo libérés.",
    });
    assert.deepEqual((await page.callsNamed("log_action"))[0].args, {
      title: "Optimisation système",
      detail: "2 tâches d'optimisation exécutées.",
    });
    assert.deepEqual((await page.sounds()).at(-1), { name: "success", volume: 0.55 });
    assert.equal(await page.count(".optim-progress"), 0);
    await page.screenshot("optimisation-report");

    await page.page.locator(".report-done").click();
    assert.equal(await page.count(".report-panel"), 0);
    await page.page.locator(".last-report").click();
    assert.equal(await page.text(".report-body"), lines.join("\n"));
  });

  it("reports each failing task with its real text and goes on", async () => {
    await openOptimisation({
      clean_files: { error: "Command clean_files not found" },
      empty_recycle_bin: { value: "Corbeille vidée : 3 élément(s)." },
      clean_registry: { error: "Effacement de l’historique impossible : <b>documents récents</b>" },
      defrag_analyze: {
        value: "Analyse de la fragmentation de / :\nFichiers analysés : 900\nFichiers fragmentés : 0,7 % (6 fichier(s))",
      },
      list_startup: { error: "Command list_startup not found" },
      running_services: { value: 57 },
      "event:emit": { error: "refusé" },
      notify_if_hidden: { error: "refusé" },
      log_action: { error: "refusé" },
    });
    for (const key of ["recycle", "registry", "defrag", "services"]) await tile(key);
    await launch();
    await page.page.clock.runFor(2000);
    await page.untilCalled("log_action");
    assert.deepEqual((await page.text(".report-body")).split("\n"), [
      "• Fichiers Temporaires : Command clean_files not found",
      "• Corbeille vidée : 3 élément(s).",
      "• Historique récent : Effacement de l’historique impossible : <b>documents récents</b>",
      "• Disque / Fichiers fragmentés : 0,7 % (6 fichier(s))",
      "• Démarrage : Command list_startup not found",
      "• Services : 57 services système en cours d'exécution. Aucun n'a été modifié.",
    ]);
    const progress = (await page.callsNamed("event:emit")).map((call) => call.args.payload.percent);
    assert.deepEqual(progress, [0, 8, 25, 42, 58, 75, 92, undefined]);
    assert.deepEqual((await page.callsNamed("notify_if_hidden"))[0].args.body, "6 tâches exécutées.");
    assert.equal(await page.count(".report-body b"), 0);
    await page.screenshot("optimisation-failure");
  });

  it("names the host's tools and says why the services cannot be read", async () => {
    const noSystemd =
      "Lecture des services impossible : systemd ne fonctionne pas sur ce système (bus système injoignable : No such file or directory (os error 2))";
    await openOptimisation({ running_services: { error: noSystemd }, list_services: { error: noSystemd } });
    assert.deepEqual(await texts(".task-name"), [
      "Fichiers Temporaires",
      "Corbeille",
      "Historique récent",
      "Disque /",
      "Démarrage",
      "Services système",
    ]);
    for (const key of ["temp", "startup", "services"]) await tile(key);
    await launch();
    await page.page.clock.runFor(1000);
    await page.untilCalled("log_action");
    assert.deepEqual((await page.text(".report-body")).split("\n"), [`• Services système : ${noSystemd}`]);
    await page.page.locator(".report-done").click();
    assert.deepEqual(await texts(".services-list .item-failed"), [`⛔ ${noSystemd}`]);
  });

  it("goes on to its end after the page is left", async () => {
    await openOptimisation({ clean_files: { hold: true }, list_startup: { value: [] } });
    await tile("startup");
    await launch();
    await page.untilCalled("clean_files");
    await page.page.locator(".nav-entry", { hasText: "Tableau de bord" }).click();
    await page.tick();
    assert.equal(await page.count(".optimisation-page"), 0);
    await page.release(await page.lastIndexOf("clean_files"), { value: { ...CLEAN_REPORT, bytes_freed: 0 } });
    await page.page.clock.runFor(250);
    await page.untilCalled("log_action");
    assert.deepEqual((await emitted()).at(-1), { event: "optim_done", payload: { count: 1, freedMb: 0, freed_bytes: 0 } });
    assert.equal((await page.callsNamed("notify_if_hidden"))[0].args.body, "1 tâche exécutée.");
    await page.page.locator(".nav-entry", { hasText: "Optimisation" }).click();
    await page.tick();
    assert.equal(await page.count(".last-report"), 0, "the report went with the page");
  });

  it("cannot start without a task", async () => {
    await openOptimisation();
    await tile("temp");
    await tile("startup");
    const button = page.page.locator(".optim-launch");
    assert.equal(await button.isDisabled(), true);
    assert.equal(await button.getAttribute("title"), "Cochez au moins une tâche");
    assert.deepEqual(await page.sounds(), [
      { name: "notification", volume: 0.3 },
      { name: "notification", volume: 0.3 },
    ]);
    await page.screenshot("optimisation-empty");
  });
});

describe("the cleaner's report", () => {
  it("says why files stayed, in view at 1080×700", async () => {
    await openOptimisation(
      {
        clean_files: {
          value: { ...CLEAN_REPORT, locked: 130, locked_open: 2, locked_recent: 128, unreadable_programs: 1 },
        },
      },
      { size: { width: 1080, height: 700 } },
    );
    await launch();
    await page.untilCalled("clean_files");
    await page.page.clock.runFor(1000);
    await page.page.locator(".report-body").waitFor();
    const body = await page.text(".report-body");
    assert.ok(
      body.includes("130 éléments laissés en place : 2 fichiers ouverts par un programme, 128 fichiers récents (moins de 24 h)."),
      body,
    );
    assert.ok(
      body.includes("1 programme dont les fichiers ouverts ne peuvent pas être lus : les fichiers touchés depuis son démarrage sont laissés en place."),
      body,
    );
    assert.ok(!body.includes("redémarrage"), body);
    const box = await page.page.locator(".report-panel").boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 700, JSON.stringify(box));
    await page.screenshot("optimisation-report-reasons-1080x700");
  });
});

describe("confirmation", () => {
  it("shows the advice, warning and deep box of the ticked tasks", async () => {
    await openOptimisation({ clean_files: { value: CLEAN_REPORT } });
    await page.page.locator(".optim-launch").click();
    assert.deepEqual(await texts(".confirm-task"), [
      "🗑️ Fichiers Temporaires — Cache et fichiers temp",
      "🚀 Démarrage — Bilan du démarrage",
    ]);
    assert.equal(await page.count(".confirm-advice"), 1);
    assert.equal(await page.count(".confirm-warning"), 0);
    assert.equal(await page.count(".confirm-deep"), 1);
    await page.page.locator(".confirm-layer").click({ position: { x: 5, y: 5 } });
    assert.equal(await page.count(".confirm-panel"), 0);
    assert.equal((await page.callsNamed("clean_files")).length, 0, "the backdrop does not run");

    await tile("temp");
    await tile("recycle");
    await page.page.locator(".optim-launch").click();
    assert.equal(await page.count(".confirm-advice, .confirm-deep"), 0);
    assert.equal(
      await page.text(".confirm-warning"),
      "La corbeille sera vidée définitivement : vérifiez qu’elle ne contient rien d’utile.",
    );
    await page.page.locator(".confirm-cancel").click();
    await tile("temp");
    await page.page.locator(".optim-launch").click();
    await page.page.locator(".confirm-deep input").check();
    await page.screenshot("optimisation-confirm");
    await page.page.locator(".confirm-launch").click();
    await page.untilCalled("clean_files");
    assert.deepEqual((await page.callsNamed("clean_files"))[0].args, { deep: true });
  });
});

describe("advanced tools", () => {
  async function tool(label) {
    await page.page.locator(".tool-button", { hasText: label }).click();
    await page.tick();
  }

  it("lists the graphics adapters as text", async () => {
    await openOptimisation({
      gpu_info: { value: [{ name: HOSTILE, driver: "31.0", vram_mb: 1024 }, { name: "iGPU", driver: "1", vram_mb: 1023 }] },
    });
    await tool("Analyser");
    assert.equal(await page.text(".report-title"), "Rapport outils avancés");
    assert.equal(
      await page.text(".report-body"),
      `Cartes graphiques détectées :\n  • ${HOSTILE}\n    Pilote 31.0 · 1,0 Go VRAM\n  • iGPU\n    Pilote 1 · 1\u202F023 Mo VRAM`,
    );
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
    assert.deepEqual(await page.sounds(), [{ name: "success", volume: 0.5 }]);
  });

  it("says when a driver does not tell the video memory", async () => {
    await openOptimisation({ gpu_info: { value: [{ name: "Intel UHD 630", driver: "i915 6.1.0-18-amd64", vram_mb: null }] } });
    await tool("Analyser");
    assert.equal(
      await page.text(".report-body"),
      "Carte graphique détectée :\n  • Intel UHD 630\n    Pilote i915 6.1.0-18-amd64 · mémoire vidéo non communiquée par le pilote",
    );
  });

  it("does not reopen a modal closed before the answer", async () => {
    await openOptimisation({ system_repair: { hold: true }, gpu_info: { hold: true } });
    await tool("Vérifier le système");
    assert.equal(
      await page.text(".report-body"),
      "Vérification de l'intégrité du système en cours…\nLecture de la liste des paquets installés…",
    );
    assert.deepEqual((await page.callsNamed("system_repair"))[0].args, { kind: "dism" });
    await page.page.locator(".report-close").click();
    await page.release(await page.lastIndexOf("system_repair"), { value: "Aucune altération." });
    await page.tick();
    assert.equal(await page.count(".report-panel"), 0);

    await tool("Analyser");
    await page.release(await page.lastIndexOf("gpu_info"), { error: "Command gpu_info not found" });
    await page.tick();
    assert.equal(await page.text(".report-body"), "GPU indisponible : Command gpu_info not found");
    await page.screenshot("optimisation-tools-failure");
  });

  const repairs = [
    [
      { value: "Paquets vérifiés : 1014\nAucun fichier ne diffère de son paquet." },
      "Vérification des paquets (dpkg --verify) :\nPaquets vérifiés : 1014\nAucun fichier ne diffère de son paquet.",
    ],
    [{ error: "Vérification des paquets impossible : dpkg : program not found" }, "⛔ Vérification des paquets impossible : dpkg : program not found"],
  ];
  for (const [answer, shown] of repairs) {
    it(`shows the system check "${shown.split("\n")[0]}"`, async () => {
      await openOptimisation({ system_repair: answer });
      await tool("Vérifier le système");
      assert.equal(await page.text(".report-body"), shown);
      assert.deepEqual(await page.sounds(), [{ name: "warning", volume: 0.45 }]);
    });
  }

  // The check as dpkg answers it, share by share: the test sends each share's
  // progress itself, the page counts and draws it, and its button cannot
  // start a second check meanwhile. At both window sizes.
  for (const size of SIZES) {
    it(`counts the packages checked while the system check runs, at ${size.width}×${size.height}`, async () => {
      await openOptimisation({ system_repair: { hold: true } }, { size });
      const button = page.page.locator(".tool-button[data-tool=repair]");
      await button.click();
      await page.tick();
      assert.equal(await page.page.locator(".report-progress").getAttribute("aria-valuenow"), "0");
      assert.equal(await button.isDisabled(), true);
      assert.equal(await button.innerText(), "Vérification… 0%");

      const shares = [
        [{ checked: 0, total: 1019, differing: 0 }, "0 paquet vérifié sur 1\u202F019\nAucun fichier ne diffère de son paquet pour l’instant.", "0"],
        [{ checked: 510, total: 1019, differing: 1 }, "510 paquets vérifiés sur 1\u202F019\n1 fichier diffère de son paquet pour l’instant.", "50"],
        [{ checked: 1006, total: 1019, differing: 3 }, "1\u202F006 paquets vérifiés sur 1\u202F019\n3 fichiers diffèrent de leur paquet pour l’instant.", "98"],
      ];
      for (const [progress, lines, percent] of shares) {
        await page.emit("integrity_progress", progress);
        await page.tick();
        assert.equal(await page.text(".report-body"), `Vérification de l'intégrité du système en cours…\n${lines}`);
        assert.equal(await page.page.locator(".report-progress").getAttribute("aria-valuenow"), percent);
        assert.equal(await button.innerText(), `Vérification… ${percent}%`);
        if (progress.checked === 510) await page.screenshot(`optimisation-integrity-half-way-${size.width}`);
      }
      // A second press while it runs starts nothing (a script's click: the
      // layer covers the button, which is disabled anyway).
      await button.dispatchEvent("click");
      await page.tick();
      assert.equal((await page.callsNamed("system_repair")).length, 1);

      await page.release(await page.lastIndexOf("system_repair"), { value: "Paquets vérifiés : 1019\nAucun fichier ne diffère de son paquet." });
      await page.tick();
      assert.equal(await page.count(".report-progress"), 0);
      assert.equal(
        await page.text(".report-body"),
        "Vérification des paquets (dpkg --verify) :\nPaquets vérifiés : 1019\nAucun fichier ne diffère de son paquet.",
      );
      assert.equal(await button.isDisabled(), false);
      assert.equal(await button.innerText(), "Vérifier le système");
    });
  }

  it("keeps each tool from starting twice while its answer is awaited", async () => {
    await openOptimisation({ gpu_info: { hold: true }, get_dashboard: { hold: true } });
    for (const [key, busy] of [["gpu", "Analyse…"], ["diagnostic", "Diagnostic…"]]) {
      const button = page.page.locator(`.tool-button[data-tool=${key}]`);
      await button.click();
      await page.tick();
      assert.equal(await button.isDisabled(), true, key);
      assert.equal(await button.innerText(), busy);
    }
    assert.equal((await page.callsNamed("gpu_info")).length, 1);
  });

  const STATS = { score: 85, used_mem_mb: 3200, total_mem_mb: 8192, mem_percent: 39, rules_count: 5 };
  const diagnoses = [
    [
      { value: STATS },
      "Diagnostic santé système :\n  Score : 85/100\n  Mémoire : 3,1 / 8,0 Go (39%)\n  Règles actives : 5\n  Services en cours : Command running_services not found",
    ],
    [{ error: "pas de tableau" }, "Diagnostic indisponible : pas de tableau"],
  ];
  for (const [answer, shown] of diagnoses) {
    it(`writes the health summary "${shown.split("\n")[0]}"`, async () => {
      await openOptimisation({
        get_dashboard: answer,
        running_services: { error: "Command running_services not found" },
      });
      await tool("Diagnostic complet");
      assert.equal(await page.text(".report-body"), shown);
      await page.page.locator(".report-layer").click({ position: { x: 5, y: 5 } });
      assert.equal(await page.count(".report-panel"), 0);
    });
  }
});

const STARTUP = [
  { name: "talvo", display: "TALVO Antivirus", location: "HKCU", command: "talvo --logon", enabled: true, can_toggle: false },
  {
    name: `Updater${HOSTILE}`,
    display: `Mise à jour ${HOSTILE}`,
    location: "HKCU",
    command: "/opt/u <b>x</b>",
    enabled: true,
    can_toggle: true,
    key: "557064",
  },
  { name: `Updater${HOSTILE}`, location: "HKLM", command: "/opt/u", enabled: false, can_toggle: true },
  { name: "Pilote", location: "HKLM", command: "drv", enabled: false, can_toggle: false },
  { name: "talvo-update-helper", location: "HKCU", command: "/opt/t", enabled: true, can_toggle: true },
  {
    name: "kde-only",
    display: "Outil KDE",
    location: "HKLM",
    command: "k",
    enabled: false,
    can_toggle: false,
    reason: "Ne démarre pas dans cette session : l’entrée est réservée à d’autres bureaux (KDE).",
  },
];

function service(fields) {
  return {
    name: "svc",
    display: "Service",
    description: "",
    running: true,
    mem_mb: 0,
    shared: false,
    kind: "windows",
    stopped_by_talvo: false,
    ...fields,
  };
}

const SERVICES = [
  service({ name: "SysMain", display: "SysMain", description: "Précharge <i>les</i> applications.", mem_mb: 42, shared: true }),
  service({ name: "DiagTrack", display: "Télémétrie", running: false, stopped_by_talvo: true, kind: "tiers" }),
  service({ name: "Spooler", display: "Impression", running: false }),
  service({ name: "WSearch", display: "Recherche", mem_mb: 0 }),
];

const PROCESSES = [
  { name: "chrome.exe", mem_mb: 2000, cpu: 18, count: 7, commands: ["/opt/chrome/chrome", "c --type=renderer", "c --type=gpu", "c --type=utility", "c --type=zygote"] },
  { name: `Code${HOSTILE}.exe`, mem_mb: 500, cpu: 2, count: 1, commands: [`/usr/bin/code ${HOSTILE}`] },
  { name: "notepad.exe", mem_mb: 1000, cpu: 0, count: 1, commands: ["notepad.exe"] },
];

// Lines cut with an ellipsis: their text is wider than their box.
function clipped(selector) {
  return page.page.locator(selector).evaluateAll((all) =>
    all.filter((one) => one.scrollWidth > one.clientWidth && getComputedStyle(one).textOverflow === "ellipsis")
      .map((one) => one.textContent));
}

describe("long names", () => {
  const LONG_COMMAND = "/usr/bin/python3 /home/user/scripts/sauvegarde_photos.py --destination /media/user/CLE/sauvegardes --tout";
  for (const size of [{ width: 1080, height: 700 }, { width: 1600, height: 1000 }]) {
    it(`wrap or show in full on hover at ${size.width}×${size.height}`, async () => {
      await openOptimisation(
        {
          system_snapshot: {
            value: { processes: [{ name: "sauvegarde_photos.py (python3.11)", mem_mb: 900, cpu: 4, count: 1, commands: [LONG_COMMAND] }] },
          },
          list_startup: {
            value: [{ name: "sauvegarde", display: "Sauvegarde automatique des photos de vacances", command: LONG_COMMAND,
              location: "HKCU", enabled: true, can_toggle: true }],
          },
        },
        { size },
      );
      await page.page.locator(".greedy-process").waitFor();
      assert.equal(await page.text(".greedy-process"), "sauvegarde_photos.py (python3.11) · 4% CPU");
      assert.deepEqual(await clipped(".greedy-display, .greedy-process, .item-name"), []);
      assert.equal(await page.page.locator(".startup-list .item-detail").first().getAttribute("title"), LONG_COMMAND);
    });
  }
});

function rowOf(list, name) {
  return page.page.locator(`${list} .item-row`, { hasText: name });
}

// Both questions of the page: focus goes into the question, and Escape
// cancels it and gives focus back to the button that asked.
describe("questions and the keyboard", () => {
  const questions = [
    { name: "the run's confirmation", answers: {}, trigger: () => page.page.locator(".optim-launch"), kept: "clean_files" },
    {
      name: "the close question",
      answers: { system_snapshot: { value: { processes: PROCESSES } } },
      trigger: () => rowOf(".greedy-list", "chrome.exe").locator(".item-button"),
      kept: "kill_process",
    },
  ];
  for (const { name, answers, trigger, kept } of questions) {
    it(`${name} takes focus, and Escape cancels it`, async () => {
      await openOptimisation(answers);
      await trigger().click();
      await page.tick();
      // The focus moves in once the question is drawn, which a busy machine delays.
      await page.until(
        async () => (await page.page.evaluate(() => document.activeElement?.getAttribute("role"))) === "dialog",
        "the question to take the focus",
      );
      await page.page.keyboard.press("Escape");
      await page.tick();
      assert.equal(await page.count("[role=dialog]"), 0);
      assert.equal(await trigger().evaluate((button) => button === document.activeElement), true);
      assert.deepEqual(await page.callsNamed(kept), []);
    });
  }
});

describe("lists", () => {
  it("shows the three lists as text, in their order", async () => {
    await openOptimisation({
      list_startup: { value: STARTUP },
      list_services: { value: SERVICES },
      system_snapshot: { value: { processes: PROCESSES } },
    });
    const snapshots = (await page.callsNamed("system_snapshot")).map((call) => call.args.limit);
    assert.ok(snapshots.includes(6), "the page asks for six processes");
    const headings = await texts(".optim-heading");
    assert.deepEqual(headings.slice(-3), ["🚀 Programmes au démarrage", "⚙️ Services", "🐘 Applications gourmandes"]);

    assert.deepEqual(await texts(".startup-list .item-square"), ["🛡️", "🚀", "🚀", "🚀", "🚀", "🚀"]);
    assert.deepEqual(await texts(".startup-list .item-name"), [
      "TALVO Antivirus",
      `Mise à jour ${HOSTILE}`,
      `Updater${HOSTILE}`,
      "Pilote",
      "talvo-update-helper",
      "Outil KDE",
    ]);
    assert.deepEqual(await texts(".startup-list .badge"), ["Protégé", "Système · admin"]);
    assert.equal(await page.count(".startup-list .startup-switch"), 3);
    assert.deepEqual(await texts(".startup-state"), ["Activé", "Désactivé", "Désactivé"]);
    assert.equal((await texts(".startup-list .item-detail"))[1], "Utilisateur · /opt/u <b>x</b>");
    assert.deepEqual(await texts(".startup-reason"), [
      "Ne démarre pas dans cette session : l’entrée est réservée à d’autres bureaux (KDE).",
    ]);

    assert.deepEqual(await texts(".services-list .item-square"), ["🪟", "📦", "🪟", "🪟"]);
    assert.deepEqual(await texts(".services-list .badge"), ["En cours", "Arrêté par TALVO", "Autre logiciel", "Arrêté", "En cours"]);
    assert.deepEqual(await texts(".service-memory"), ["42 Mo*", "", "", ""]);
    assert.equal(await page.page.locator(".service-memory").first().getAttribute("title"), "Processus partagé avec d’autres services");
    assert.deepEqual(await texts(".services-list .item-button"), ["Arrêter", "Réactiver", "Arrêter"]);
    assert.equal(await page.text(".service-note"), "* Mémoire d’un processus partagé avec d’autres services système.");

    assert.deepEqual(await texts(".greedy-display"), ["Google Chrome", "VS Code", "notepad"]);
    assert.deepEqual(await texts(".greedy-process"), ["chrome.exe · 18% CPU", `Code${HOSTILE}.exe · 2% CPU`, "notepad.exe · 0% CPU"]);
    assert.deepEqual(await texts(".greedy-memory-value"), ["2\u202F000 Mo", "500 Mo", "1\u202F000 Mo"]);
    const widths = await page.page.locator(".greedy-fill").evaluateAll((all) => all.map((one) => one.style.width));
    assert.deepEqual(widths, ["100%", "25%", "50%"]);
    assert.equal(await page.count(".optimisation-page img, .optimisation-page b, .optimisation-page i"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
    await page.page.locator(".startup-list").scrollIntoViewIfNeeded();
    await page.screenshot("optimisation-lists", { fullPage: true });
  });

  it("shows loading, then the empty lists", async () => {
    await openOptimisation({ list_startup: { hold: true }, list_services: { hold: true }, system_snapshot: { hold: true } });
    assert.deepEqual(await texts(".item-loading"), [
      " Lecture des programmes au démarrage…",
      " Lecture des services…",
      " Analyse des processus…",
    ]);
    for (const name of ["list_startup", "list_services"]) await page.release(await page.lastIndexOf(name), { value: [] });
    await page.release(await page.lastIndexOf("system_snapshot"), { value: { processes: [] } });
    await page.tick();
    assert.deepEqual(await texts(".item-empty"), [
      "Aucun programme au démarrage détecté.",
      "Aucun service à proposer.",
      "✅ Système optimisé. Rien à libérer.",
    ]);
    await page.page.locator(".greedy-list").scrollIntoViewIfNeeded();
    await page.screenshot("optimisation-lists-empty");
  });

  it("shows failed loads, not sample rows", async () => {
    await openOptimisation({
      list_startup: { error: "Command list_startup not found" },
      list_services: { error: "Command list_services not found" },
      system_snapshot: { error: `Command system_snapshot not found ${HOSTILE}` },
    });
    assert.deepEqual(await texts(".item-failed"), [
      "⛔ Command list_startup not found",
      "⛔ Command list_services not found",
      `⛔ Command system_snapshot not found ${HOSTILE}`,
    ]);
    assert.equal(await page.page.getByText("Google Chrome").count(), 0);
    assert.equal(await page.count(".item-empty"), 0);
    await page.page.locator(".greedy-list").scrollIntoViewIfNeeded();
    await page.screenshot("optimisation-lists-failure");
  });
});

describe("startup switches", () => {
  it("switches one entry at once and turns it back on failure", async () => {
    await openOptimisation({ list_startup: { value: STARTUP }, set_startup: [{ value: "ok" }, { error: "Accès refusé" }] });
    const switches = page.page.locator(".startup-switch");
    await switches.nth(0).click();
    await page.tick();
    assert.deepEqual((await page.callsNamed("set_startup"))[0].args, {
      name: "557064",
      location: "HKCU",
      enable: false,
    });
    assert.deepEqual(
      await switches.evaluateAll((all) => all.map((one) => one.getAttribute("aria-checked"))),
      ["false", "false", "true"],
    );
    assert.equal(await switches.nth(0).getAttribute("title"), "Réactiver au démarrage");
    await switches.nth(1).click();
    await page.tick();
    assert.deepEqual((await page.callsNamed("set_startup"))[1].args, {
      name: `Updater${HOSTILE}`,
      location: "HKLM",
      enable: true,
    });
    assert.deepEqual(
      await switches.evaluateAll((all) => all.map((one) => one.getAttribute("aria-checked"))),
      ["false", "false", "true"],
    );
    assert.deepEqual(await page.sounds(), [
      { name: "notification", volume: 0.4 },
      { name: "error", volume: 0.4 },
    ]);
  });
});

describe("service changes", () => {
  it("stops one service at a time, reloads, and shows the answer or the error", async () => {
    await openOptimisation({
      list_services: [{ value: SERVICES }, { value: [service({ name: "SysMain", display: "SysMain", running: false, stopped_by_talvo: true })] }, { error: "Lecture impossible" }],
      set_service: [{ hold: true }, { value: "Service remis comme avant." }],
    });
    await rowOf(".services-list", "SysMain").locator(".item-button").click();
    await page.tick();
    assert.deepEqual((await page.callsNamed("set_service"))[0].args, { name: "SysMain", stop: true });
    assert.deepEqual(await texts(".services-list .item-button"), ["…", "Réactiver", "Arrêter"]);
    assert.equal(await page.page.locator(".services-list .item-button:not(:disabled)").count(), 0);
    await page.release(await page.lastIndexOf("set_service"), { value: "Service SysMain arrêté <b>!</b>" });
    await page.tick();
    assert.equal(await page.text(".item-message"), "Service SysMain arrêté <b>!</b>");
    assert.deepEqual(await texts(".services-list .badge"), ["Arrêté par TALVO"]);

    await rowOf(".services-list", "SysMain").locator(".item-button").click();
    await page.tick();
    assert.deepEqual((await page.callsNamed("set_service"))[1].args, { name: "SysMain", stop: false });
    assert.equal(await page.text(".item-message.failed"), "Lecture impossible");
    assert.deepEqual(await page.sounds(), [
      { name: "notification", volume: 0.4 },
      { name: "success", volume: 0.4 },
      { name: "error", volume: 0.4 },
    ]);
    await page.page.locator(".services-list").scrollIntoViewIfNeeded();
    await page.screenshot("optimisation-services-failure");
  });
});

describe("closing applications", () => {
  it("asks first, naming the program, its processes and five command lines", async () => {
    await openOptimisation({
      system_snapshot: { value: { processes: PROCESSES } },
      kill_process: [{ value: { killed: 1, allowed: true, message: "" } }],
    });
    await rowOf(".greedy-list", "chrome.exe").locator(".item-button").click();
    await page.tick();
    assert.equal(await page.text(".close-question .confirm-title"), "Fermer « chrome.exe » ?");
    assert.equal(
      await page.text(".close-question .confirm-text"),
      "7 processus de ce programme seront arrêtés. Ce qu’ils n’ont pas enregistré sera perdu.",
    );
    assert.deepEqual(await texts(".close-command"), PROCESSES[0].commands);
    assert.equal(await page.text(".close-more"), "… et 2 autres.");
    await page.screenshot("optimisation-close-question");
    await page.page.locator(".close-question .confirm-cancel").click();
    await page.tick();
    assert.equal(await page.count(".close-question"), 0);
    assert.equal((await page.callsNamed("kill_process")).length, 0);

    await rowOf(".greedy-list", "Code").locator(".item-button").click();
    await page.tick();
    assert.deepEqual(await texts(".close-command"), [`/usr/bin/code ${HOSTILE}`]);
    assert.equal(await page.count(".close-more"), 0);
    assert.equal(await page.count(".close-question b, .close-question img"), 0);
    await page.page.locator(".close-question .close-confirm").click();
    await page.tick();
    assert.deepEqual((await page.callsNamed("kill_process")).map((call) => call.args.name), [`Code${HOSTILE}.exe`]);
    assert.equal(await page.count(".close-question"), 0);
  });

  it("hides closed rows, keeps refused ones, and ends with the optimised line", async () => {
    await openOptimisation({
      system_snapshot: { value: { processes: PROCESSES } },
      kill_process: [
        { value: { killed: 0, allowed: false, message: "Processus protégé <b>x</b>" } },
        { value: { killed: 0, allowed: true, message: "" } },
        { error: "Command kill_process not found" },
        { value: { killed: 1, allowed: true, message: "" } },
      ],
    });
    const close = async (name) => {
      await rowOf(".greedy-list", name).locator(".item-button").click();
      await page.page.locator(".close-question .close-confirm").click();
    };
    await close("chrome.exe");
    await page.tick();
    assert.equal(await page.text(".item-message"), "⛔ Processus protégé <b>x</b>");
    assert.equal(await page.count(".greedy-row"), 3);
    await close("chrome.exe");
    await page.tick();
    assert.equal(await page.text(".item-message"), "✅ Google Chrome fermé — 0 processus terminé.");
    assert.deepEqual(await page.page.locator(".greedy-fill").evaluateAll((all) => all.map((one) => one.style.width)), ["50%", "100%"]);
    await close("notepad.exe");
    await page.tick();
    assert.equal(await page.text(".item-message"), "✅ Google Chrome fermé — 0 processus terminé.");
    await close("Code");
    await page.tick();
    assert.equal(await page.text(".greedy-list .item-empty"), "✅ Système optimisé. Rien à libérer.");
    assert.deepEqual((await page.callsNamed("kill_process")).map((call) => call.args.name), [
      "chrome.exe",
      "chrome.exe",
      "notepad.exe",
      `Code${HOSTILE}.exe`,
    ]);
    assert.deepEqual(await page.sounds(), [
      { name: "error", volume: 0.45 },
      { name: "success", volume: 0.45 },
      { name: "notification", volume: 0.35 },
      { name: "success", volume: 0.45 },
    ]);
  });
});

describe("USB write-protection card", () => {
  const DRIVES = [
    { mount: "/media/cle/", name: "CLÉ BUREAU", total_gb: 14.6, free_gb: 3, write_protected: false, protect_pending: false, key: "2f6d656469612f636c65" },
    { mount: "/media/carte", name: "Carte photo", total_gb: 0.5, free_gb: 0.1, write_protected: true, protect_pending: true, key: "2f6d656469612f6361727465" },
  ];

  it("lists the drives with their sizes and states, and protects only the ticked one", async () => {
    await openOptimisation({
      list_usb: { value: DRIVES },
      usb_write_protect: { value: [{ mount: "/media/cle/", ok: true, pending: true, message: "La clé sera protégée au prochain branchement." }] },
    });
    await page.page.locator(".usb-card-row").first().waitFor();
    assert.deepEqual(await texts(".usb-card-mount"), ["/media/cle", "/media/carte"]);
    assert.deepEqual(await texts(".usb-card-chip"), ["Modifiable", "À rebrancher"]);
    const sizes = await texts(".usb-card-size");
    assert.ok(sizes[0].startsWith("14,6 Go"), sizes[0]);
    assert.ok(sizes[1].startsWith("500,0 Mo"), sizes[1]);
    assert.ok(await page.page.locator(".usb-card-protect").isDisabled());
    await page.page.locator(".usb-card-row input").first().check();
    assert.equal(await page.page.locator(".usb-card-count").innerText(), "1 sélectionnée");
    await page.page.locator(".usb-card-protect").click();
    const [request] = await page.untilCalled("usb_write_protect");
    assert.deepEqual(request.args, { mounts: ["2f6d656469612f636c65"], enable: true });
    await page.page.locator(".usb-card-outcome").waitFor();
    assert.equal(await page.page.locator(".usb-card-outcome").innerText(), "⚠️ La clé sera protégée au prochain branchement.");
    await page.screenshot("optimisation-usb-card");
  });

  it("says when no drive is plugged in", async () => {
    await openOptimisation({ list_usb: { value: [] } });
    await page.page.locator(".usb-card-empty").waitFor();
    assert.equal(await page.page.locator(".usb-card-empty").innerText(), "Aucune clé USB ni carte mémoire branchée.");
  });
});

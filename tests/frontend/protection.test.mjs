// The protection page: real-time protection, the modules and the facilities
// behind their switches, the update check, the firewall and the connections,
// and what it shows before, without and after failed answers.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { DASHBOARD_ANSWER, SKIPPED_FOLDERS, browserForFile } from "./kit/browser.mjs";

const NNBSP = "\u202F";
const HOSTILE = '<img src=x onerror="window.__ran=1"><b>x</b>';

const session = browserForFile();
const SIZES = [
  { width: 1080, height: 700 },
  { width: 1600, height: 1000 },
];
let page;

function realtime(fields = {}) {
  return {
    active: true,
    watched: ["/home/user/Documents"],
    files_checked: 12345,
    threats_caught: 3,
    ransomware_alerts: 0,
    last_event: "",
    ...fields,
  };
}

function firewall(fields = {}) {
  return { domain: true, private: true, public: true, all_on: true, ...fields };
}

function connection(index) {
  return { remote: `203.0.113.${index}`, port: 443, process: `proc${index}`, pid: 100 + index };
}

// Every native facility answering as on a healthy machine; three threats
// blocked in all, as get_dashboard counts them for every page.
const HEALTHY = {
  get_dashboard: { value: { ...DASHBOARD_ANSWER, threats_blocked: 3 } },
  realtime_status: { value: realtime() },
  firewall_status: { value: firewall() },
  web_status: { value: { enabled: true, blocked_count: 6 } },
  get_connections: { value: [connection(1), connection(2)] },
  get_settings: { value: { heuristic: true } },
};

// The shell's suggestion cards ask check_updates first, at start: a list of
// answers for the page's own calls begins after that one, which never answers.
// The sidebar's footer asks realtime_status first: it gets the first answer
// of a list once more.
function beforeThePage(answers) {
  const updates = answers.check_updates;
  const statuses = answers.realtime_status;
  return {
    ...answers,
    ...(Array.isArray(updates) ? { check_updates: [{ never: true }, ...updates] } : {}),
    ...(Array.isArray(statuses) ? { realtime_status: [statuses[0], ...statuses] } : {}),
  };
}

// The footer's call of realtime_status comes before the page's own.
const FOOTER_CALLS = 1;

async function openProtection(answers = HEALTHY, size = undefined) {
  page = await session.open({ storage: { talvo_tour_seen: "1" }, answers: beforeThePage(answers), size });
  await page.page.locator(".nav-entry", { hasText: "Protection" }).click();
  await page.page.locator(".protection-page").waitFor();
  return page;
}

function texts(selector) {
  return page.page.locator(selector).allInnerTexts();
}

function card(key) {
  return page.page.locator(`.pmodule-card[data-key="${key}"]`);
}

function moduleSwitch(key) {
  return card(key).locator(".toggle-switch");
}

async function switchState(locator) {
  return {
    checked: await locator.getAttribute("aria-checked"),
    disabled: await locator.isDisabled(),
  };
}

const firewallSwitch = () => page.page.locator(".firewall-panel .toggle-switch");

async function untilText(selector, wanted) {
  await page.until(async () => {
    const found = await texts(selector);
    return found.join("\n") === wanted;
  }, `${selector} to read ${wanted}`);
}

async function untilRealtime(state) {
  await page.until(
    async () => (await page.page.locator(".realtime-panel").getAttribute("data-state")) === state,
    `real-time state ${state}`,
  );
}

async function lowerScreenshot(name) {
  await page.page.locator(".protection-page").evaluate((column) => {
    column.scrollTop = column.scrollHeight;
  });
  await page.screenshot(name);
}

describe("before and without answers", () => {
  it("shows loading states, not an active protection, until the answers come", async () => {
    await openProtection({
      realtime_status: { hold: true },
      firewall_status: { hold: true },
      web_status: { hold: true },
      get_connections: { hold: true },
    });
    await page.untilCalled("get_connections");
    assert.equal(await page.text(".realtime-pill"), "VÉRIFICATION…");
    assert.equal(await page.text(".realtime-emblem"), "⏳");
    assert.equal(await page.page.getByText("PROTECTION ACTIVE").count(), 0);
    assert.equal(await page.text(".realtime-sentence"), "Lecture de l’état de la protection…");
    // Only the threats blocked, which get_dashboard tells.
    await untilText(".realtime-counters", "🛡️ 0 menace interceptée au total");
    assert.equal(await page.page.locator(".realtime-button").isDisabled(), true);
    for (const key of ["files", "web"]) {
      assert.deepEqual(await switchState(moduleSwitch(key)), { checked: "false", disabled: true }, key);
    }
    assert.equal(await page.text(".firewall-state"), "État inconnu");
    assert.deepEqual(await texts(".profile-chip"), ["Pare-feu du système (nftables) : —"]);
    assert.equal(await firewallSwitch().getAttribute("aria-checked"), "false");
    assert.equal(await page.text(".connections-list"), "Chargement…");
    // Each mount-time call is sent once, without arguments (the footer asks
    // realtime_status too).
    for (const name of ["realtime_status", "firewall_status", "web_status", "get_connections"]) {
      const sent = (await page.callsNamed(name)).map((call) => call.args);
      assert.deepEqual(sent, name === "realtime_status" ? [{}, {}] : [{}], name);
    }
    await page.screenshot("protection-loading");
  });

  it("shows every facility that does not answer as unknown, with its failure", async () => {
    // The stand-in answers "Command … not found" for every command it has no
    // answer for, as the program does for a command it does not have.
    await openProtection({
      get_connections: { error: "Lecture impossible : <b>net</b>" },
      realtime_status: { error: "Command realtime_status not found" },
    });
    await untilRealtime("unknown");
    assert.equal(await page.text(".realtime-pill"), "ÉTAT INCONNU");
    assert.equal(await page.text(".realtime-problem"), "⛔ Command realtime_status not found");
    assert.equal(await page.text(".realtime-button"), "▶️ Activer");
    await untilText(".pmodule-card[data-key=web] .pmodule-reason", "État inconnu : Command web_status not found");
    assert.deepEqual(await switchState(moduleSwitch("web")), { checked: "false", disabled: false });
    assert.deepEqual(await switchState(moduleSwitch("files")), { checked: "false", disabled: false });
    assert.equal(await page.text(".firewall-problem"), "⛔ Command firewall_status not found");
    assert.equal(await page.text(".firewall-state"), "État inconnu");
    assert.equal(await page.text(".connections-list"), "⛔ Lecture impossible : <b>net</b>");
    assert.equal(await page.page.getByText("Aucune connexion établie détectée.").count(), 0);
    assert.equal(await page.text(".pmodule-card[data-key=ransom] .pmodule-badge"), "Inconnu");
    await page.screenshot("protection-unanswered");
  });
});

describe("real-time protection", () => {
  const cases = [
    {
      name: "active without ransomware alerts",
      status: realtime(),
      state: "active",
      glyph: "🛡️",
      pill: "PROTECTION ACTIVE",
      counters: [`🔎 12${NNBSP}345 fichiers vérifiés en temps réel`, "🛡️ 3 menaces interceptées au total"],
      button: "🛑 Désactiver",
    },
    {
      name: "active with two ransomware alerts",
      status: realtime({ ransomware_alerts: 2 }),
      state: "active",
      glyph: "🛡️",
      pill: "PROTECTION ACTIVE",
      counters: [`🔎 12${NNBSP}345 fichiers vérifiés en temps réel`, "🛡️ 3 menaces interceptées au total", "🚨 2 alertes ransomware"],
      button: "🛑 Désactiver",
    },
    {
      name: "inactive",
      status: realtime({ active: false }),
      state: "inactive",
      glyph: "⚠️",
      pill: "PROTECTION DÉSACTIVÉE",
      // The threats blocked stay: scans and drives block them too.
      counters: ["🛡️ 3 menaces interceptées au total"],
      button: "▶️ Activer",
    },
  ];
  for (const { name, status, state, glyph, pill, counters, button } of cases) {
    it(`shows protection ${name}`, async () => {
      await openProtection({ ...HEALTHY, realtime_status: { value: status } });
      await untilRealtime(state);
      assert.equal(await page.text(".realtime-emblem"), glyph);
      assert.equal(await page.text(".realtime-pill"), pill);
      assert.equal(await page.text(".realtime-button"), button);
      if (counters === null) assert.equal(await page.count(".realtime-counters"), 0);
      else assert.deepEqual((await page.text(".realtime-counters")).split("\n"), counters);
      await page.screenshot(`protection-realtime-${state}-${status.ransomware_alerts}`);
    });
  }

  it("starts with an empty argument object and shows the answered state", async () => {
    await openProtection({
      ...HEALTHY,
      realtime_status: { value: realtime({ active: false }) },
      realtime_start: { value: realtime({ files_checked: 1 }) },
    });
    await untilRealtime("inactive");
    await page.page.locator(".realtime-button").click();
    const [call] = await page.untilCalled("realtime_start");
    assert.deepEqual(call.args, {});
    await untilRealtime("active");
    assert.equal(await page.text(".realtime-counters >> span >> nth=0"), "🔎 1 fichier vérifié en temps réel");
    assert.deepEqual(await page.sounds(), [{ name: "success", volume: 0.5 }]);
    assert.equal(await moduleSwitch("files").getAttribute("aria-checked"), "true");
  });

  it("shows a failed stop and the state read again, not the wanted one", async () => {
    await openProtection({
      ...HEALTHY,
      realtime_status: [{ value: realtime() }, { value: realtime({ files_checked: 7 }) }],
      realtime_stop: { error: "Arrêt impossible : <i>verrou</i>" },
    });
    await untilRealtime("active");
    await page.page.locator(".realtime-button").click();
    await page.untilCalled("realtime_status", FOOTER_CALLS + 2);
    await untilText(".realtime-problem", "⛔ Arrêt impossible : <i>verrou</i>");
    assert.equal(await page.text(".realtime-pill"), "PROTECTION ACTIVE");
    assert.equal(await page.text(".realtime-counters >> span >> nth=0"), "🔎 7 fichiers vérifiés en temps réel");
    assert.deepEqual((await page.callsNamed("realtime_stop")).map((call) => call.args), [{}]);
    assert.deepEqual(await page.sounds(), [{ name: "warning", volume: 0.5 }]);
    await page.screenshot("protection-realtime-stop-failed");
  });

  it("stays unknown when neither the start nor the status answers", async () => {
    await openProtection({ realtime_status: { error: "Command realtime_status not found" } });
    await untilRealtime("unknown");
    await page.page.locator(".realtime-button").click();
    await page.untilCalled("realtime_status", FOOTER_CALLS + 2);
    await untilText(".realtime-problem >> nth=1", "⛔ Command realtime_start not found");
    assert.equal(await page.text(".realtime-pill"), "ÉTAT INCONNU");
    assert.equal(await page.page.getByText("PROTECTION ACTIVE").count(), 0);
  });

  it("clears the failure once a later call succeeds", async () => {
    await openProtection({
      ...HEALTHY,
      realtime_status: { value: realtime({ active: false }) },
      realtime_start: [{ error: "refus" }, { value: realtime() }],
    });
    await untilRealtime("inactive");
    await page.page.locator(".realtime-button").click();
    await untilText(".realtime-problem", "⛔ refus");
    await page.page.locator(".realtime-button").click();
    await untilRealtime("active");
    assert.equal(await page.count(".realtime-problem"), 0);
  });
});

describe("what real-time protection really does", () => {
  const sentences = [
    { status: realtime(), sentence: "La protection surveille votre système en continu.", limit: 0 },
    {
      status: realtime({ watch_limit_reached: true }),
      sentence: "La protection surveille vos dossiers, sauf ceux au-delà de la limite de surveillance du système.",
      limit: 1,
    },
    {
      status: realtime({ active: false }),
      sentence: "La protection est désactivée : les fichiers nouveaux ou modifiés ne sont pas analysés.",
      limit: 0,
    },
  ];
  for (const { status, sentence, limit } of sentences) {
    it(`says "${sentence}"`, async () => {
      await openProtection({ ...HEALTHY, realtime_status: { value: status } });
      await untilRealtime(status.active ? "active" : "inactive");
      assert.equal(await page.text(".realtime-sentence"), sentence);
      assert.equal(await page.count(".realtime-limit"), limit);
      assert.equal(await page.count(".realtime-writers"), status.active ? 1 : 0);
      if (status.active) {
        assert.equal(
          await page.text(".realtime-writers"),
          "ℹ️ Sans droits administrateur, le système ne dit pas quel programme écrit dans vos fichiers : un " +
            "programme qui ouvre, écrit et ferme chaque fichier plus vite qu’un relevé ne peut être ni nommé ni " +
            "arrêté. Gardez une sauvegarde de vos documents.",
        );
      }
      if (limit > 0) {
        assert.equal(
          await page.text(".realtime-limit"),
          "⚠️ Limite de surveillance du système atteinte : certains sous-dossiers ne sont pas surveillés.",
        );
        await page.screenshot("protection-watch-limit");
      }
    });
  }

  it("says why protection stopped by itself, and the next start clears it", async () => {
    const reason =
      "La protection en temps réel s’est arrêtée : la lecture des notifications a échoué (Mémoire insuffisante (os error 12)).";
    await openProtection({
      ...HEALTHY,
      realtime_status: { value: realtime({ active: false, stop_reason: reason }) },
      realtime_start: { value: realtime() },
    });
    await untilRealtime("inactive");
    await untilText(".realtime-ended", `⛔ ${reason}`);
    await page.page.locator(".realtime-button").click();
    await untilRealtime("active");
    assert.equal(await page.count(".realtime-ended"), 0);
  });

  it("lists the watched folders while active, and none while off", async () => {
    const watched = ["/home/u/Téléchargements", "/home/u/Documents"];
    await openProtection({
      ...HEALTHY,
      realtime_status: { value: realtime({ active: false, watched }) },
      realtime_start: { value: realtime({ watched }) },
    });
    await untilRealtime("inactive");
    assert.equal(await page.count(".realtime-folders"), 0);
    await page.page.locator(".realtime-button").click();
    await untilRealtime("active");
    assert.equal(await page.text(".realtime-folders-title"), "📁 Dossiers surveillés :");
    assert.deepEqual(await page.page.locator(".realtime-folders li").allTextContents(), watched);
  });

  // The user excluded ~/Musique after protection started: the list says so,
  // and the folders left out everywhere are named under it. At both sizes.
  for (const size of SIZES) {
    it(`tells an excluded folder in the watched list at ${size.width}×${size.height}`, async () => {
      const watched = ["/home/u/Documents", "/home/u/Musique"];
      await openProtection({ ...HEALTHY, realtime_status: { value: realtime({ watched, excluded: ["/home/u/Musique"] }) } }, size);
      await untilRealtime("active");
      assert.deepEqual(await page.page.locator(".realtime-folders li").allTextContents(), [
        "/home/u/Documents",
        "/home/u/Musique — exclu (Paramètres → Exclusions) : non analysé",
      ]);
      assert.deepEqual(
        await page.page.locator(".realtime-folders li").evaluateAll((rows) => rows.map((row) => row.className)),
        ["", "excluded"],
      );
      await untilText(".realtime-panel .skipped-folders", `📁 Dossiers jamais surveillés, où qu’ils soient : ${SKIPPED_FOLDERS.join(", ")}`);
      assert.equal(
        await page.text('.pmodule-card[data-key="files"] .pmodule-description'),
        "Analyse tous les fichiers nouveaux ou modifiés en temps réel.",
      );
      await page.screenshot(`protection-excluded-folder-${size.width}`);
    });
  }

  it("says at once why protection does not run when no watched folder exists", async () => {
    const reason =
      "La protection en temps réel n’a pas pu être activée : aucun des dossiers qu’elle surveille n’existe " +
      "(elle cherche : /home/u/Downloads, /home/u/Desktop).";
    await openProtection({
      ...HEALTHY,
      realtime_status: { value: realtime({ active: false, watched: [], stop_reason: reason }) },
      realtime_start: { error: reason },
    });
    await untilRealtime("inactive");
    await untilText(".realtime-ended", `⛔ ${reason}`);
    assert.equal(await page.text(".realtime-pill"), "PROTECTION ARRÊTÉE");
    assert.equal(
      await page.text(".realtime-sentence"),
      "La protection ne tourne pas : les fichiers nouveaux ou modifiés ne sont pas analysés.",
    );
    await page.page.locator(".realtime-button").click();
    await page.untilCalled("realtime_start");
    await page.untilCalled("realtime_status", FOOTER_CALLS + 2);
    await page.tick();
    assert.deepEqual(await texts(".realtime-problem"), [`⛔ ${reason}`], "said once");
  });

  it("says why a start found no folder to watch", async () => {
    const reason =
      "La protection en temps réel n’a pas pu être activée : aucun des dossiers qu’elle surveille n’existe " +
      "(elle cherche : /home/u/Downloads, /home/u/Desktop).";
    await openProtection({
      ...HEALTHY,
      realtime_status: { value: realtime({ active: false, watched: [] }) },
      realtime_start: { error: reason },
    });
    await untilRealtime("inactive");
    await page.page.locator(".realtime-button").click();
    await untilText(".realtime-problem", `⛔ ${reason}`);
    assert.equal(await page.text(".realtime-pill"), "PROTECTION DÉSACTIVÉE");
  });

  const drives = [
    { answer: { value: { ...DASHBOARD_ANSWER, drive_watch_active: true } }, badge: "Actif", reason: "Chaque clé branchée est analysée dès son arrivée." },
    {
      answer: { value: { ...DASHBOARD_ANSWER, drive_watch_active: false } },
      badge: "Inactif",
      reason: "La surveillance des clés ne tourne pas : analysez-les depuis la page Scanner.",
    },
    { answer: { error: "indisponible" }, badge: "Inconnu", reason: "L’état de la surveillance des clés n’a pas pu être lu." },
  ];
  for (const { answer, badge, reason } of drives) {
    it(`shows USB protection "${badge}" as the drive watcher is`, async () => {
      await openProtection({ ...HEALTHY, get_dashboard: answer });
      await untilText(".pmodule-card[data-key=usb] .pmodule-badge", badge);
      assert.equal(await page.text(".pmodule-card[data-key=usb] .pmodule-reason"), reason);
      assert.equal(await card("usb").locator(".toggle-switch").count(), 0);
    });
  }

  it("draws every \"Actif\" badge green, the red ransomware card's too", async () => {
    await openProtection();
    await untilText(".pmodule-card[data-key=ransom] .pmodule-badge", "Actif");
    const colours = await page.page
      .locator(".pmodule-badge", { hasText: "Actif" })
      .evaluateAll((all) => all.map((badge) => getComputedStyle(badge).color));
    assert.deepEqual(colours, ["rgb(16, 185, 129)", "rgb(16, 185, 129)"]);
  });
});

describe("modules", () => {
  it("shows the group titles, texts and what backs each module", async () => {
    await openProtection();
    await untilRealtime("active");
    await page.until(async () => (await moduleSwitch("web").isDisabled()) === false, "web state");
    assert.deepEqual(await texts(".protection-section-title"), [
      "Protection Fichiers et Réseau",
      "Protection Avancée",
      "Règles intégrées",
      "Réseau & Pare-feu",
    ]);
    assert.deepEqual(await texts(".pmodule-name"), [
      "Protection Fichiers",
      "Protection Web",
      "Protection USB",
      "Moniteur Réseau",
      "Anti-Ransomware",
      "Sandbox",
    ]);
    // The sandbox says what it does, as the scanner's sandbox panel does.
    assert.equal(
      await page.text('.pmodule-card[data-key="sandbox"] .pmodule-description'),
      "Analyse statique isolée d’un fichier suspect, sans jamais l’exécuter.",
    );
    // Only real-time and web protection have a switch: nothing native
    // switches the others.
    assert.deepEqual(await page.page.locator(".pmodule-card:has(.toggle-switch)").evaluateAll((all) =>
      all.map((one) => one.dataset.key)), ["files", "web"]);
    assert.deepEqual(await texts(".pmodule-badge"), ["Actif", "Non disponible", "Actif", "À la demande"]);
    assert.equal(await page.text(".pmodule-card[data-key=usb] .pmodule-reason"), "Chaque clé branchée est analysée dès son arrivée.");
    assert.equal(await moduleSwitch("files").getAttribute("aria-checked"), "true");
    assert.equal(await moduleSwitch("web").getAttribute("aria-checked"), "true");
    assert.equal(await card("sandbox").evaluate((one) => one.classList.contains("off")), true);
    assert.equal(
      await card("sandbox").locator(".pmodule-icon").evaluate((icon) => getComputedStyle(icon).opacity),
      "0.5",
    );
    await page.screenshot("protection-normal");
  });

  it("dims the ransomware defence when real-time protection is off", async () => {
    await openProtection({ ...HEALTHY, realtime_status: { value: realtime({ active: false }) } });
    await untilRealtime("inactive");
    assert.equal(await page.text(".pmodule-card[data-key=ransom] .pmodule-badge"), "Inactif");
    assert.equal(await moduleSwitch("files").getAttribute("aria-checked"), "false");
  });

  it("reads the ransomware defence off while the heuristic setting is off", async () => {
    await openProtection({ ...HEALTHY, get_settings: { value: { heuristic: false } } });
    await untilRealtime("active");
    await page.until(
      async () => (await page.text(".pmodule-card[data-key=ransom] .pmodule-badge")) === "Inactif",
      "the badge",
    );
    assert.equal(
      await page.text(".pmodule-card[data-key=ransom] .pmodule-reason"),
      "Désactivé dans les Paramètres (analyse heuristique avancée) : les fichiers restent analysés en temps réel.",
    );
    assert.equal(await moduleSwitch("files").getAttribute("aria-checked"), "true");
  });

  it("switches file protection through real-time protection, at its own volume", async () => {
    await openProtection({ ...HEALTHY, realtime_stop: { value: realtime({ active: false }) } });
    await untilRealtime("active");
    await moduleSwitch("files").click();
    await page.untilCalled("realtime_stop");
    await untilRealtime("inactive");
    assert.equal(await moduleSwitch("files").getAttribute("aria-checked"), "false");
    assert.deepEqual(await page.untilSounds(1), [{ name: "warning", volume: 0.4 }]);
  });

  const web = [
    {
      name: "off, answered off",
      answer: { value: { enabled: false, blocked_count: 6 } },
      enable: false,
      checked: "false",
      banner: "Protection Web désactivée.",
      sound: "warning",
    },
    {
      name: "off, refused",
      answer: { error: "Droits administrateur requis pour modifier le fichier hosts." },
      enable: false,
      checked: "true",
      banner: "⛔ Droits administrateur requis pour modifier le fichier hosts.",
      sound: "warning",
    },
  ];
  for (const { name, answer, enable, checked, banner, sound } of web) {
    it(`switches web protection ${name}`, async () => {
      await openProtection({ ...HEALTHY, web_set: answer });
      await page.until(async () => (await moduleSwitch("web").isDisabled()) === false, "web state");
      await moduleSwitch("web").click();
      const [call] = await page.untilCalled("web_set");
      assert.deepEqual(call.args, { enable });
      await untilText(".pmodule-card[data-key=web] .control-outcome", banner);
      assert.equal(await page.count(".control-outcome"), 1, "told only in its card");
      assert.equal(await moduleSwitch("web").getAttribute("aria-checked"), checked);
      assert.deepEqual(await page.untilSounds(1), [{ name: sound, volume: 0.4 }]);
    });
  }

  for (const size of [{ width: 1080, height: 700 }, { width: 1600, height: 1000 }]) {
    it(`tells the web switch's failure in view beside it at ${size.width}×${size.height}`, async () => {
      await openProtection({ ...HEALTHY, web_set: { error: "Droits administrateur requis pour modifier le fichier hosts." } }, size);
      await page.until(async () => (await moduleSwitch("web").isDisabled()) === false, "web state");
      await moduleSwitch("web").click();
      const outcome = page.page.locator(".pmodule-card[data-key=web] .control-outcome");
      await outcome.waitFor();
      const seen = await outcome.evaluate((line) => {
        const box = line.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight;
      });
      assert.equal(seen, true, "the reason is in view without scrolling");
      await page.screenshot(`protection-web-failure-${size.width}x${size.height}`);
    });
  }

  it("words the web banner by the wanted state and sets the switch by the answer", async () => {
    await openProtection({
      ...HEALTHY,
      web_status: { value: { enabled: false, blocked_count: 6 } },
      web_set: { value: { enabled: false, blocked_count: 6 } },
    });
    await page.until(async () => (await moduleSwitch("web").isDisabled()) === false, "web state");
    await moduleSwitch("web").click();
    await untilText(".pmodule-card[data-key=web] .control-outcome", "✅ Protection Web activée (domaines malveillants bloqués).");
    assert.deepEqual((await page.callsNamed("web_set")).map((call) => call.args), [{ enable: true }]);
    assert.equal(await moduleSwitch("web").getAttribute("aria-checked"), "false");
    assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.4 }]);
  });

  it("asks to switch an unknown web protection on", async () => {
    await openProtection({ ...HEALTHY, web_status: { error: "x" }, web_set: { value: { enabled: true } } });
    await untilText(".pmodule-card[data-key=web] .pmodule-reason", "État inconnu : x");
    await moduleSwitch("web").click();
    const [call] = await page.untilCalled("web_set");
    assert.deepEqual(call.args, { enable: true });
    await page.until(async () => (await moduleSwitch("web").getAttribute("aria-checked")) === "true", "web on");
    assert.equal(await page.count(".pmodule-card[data-key=web] .pmodule-reason"), 0);
  });

  it("reads the web state again and drops the banner at the next visit", async () => {
    await openProtection({
      ...HEALTHY,
      web_status: [{ value: { enabled: true } }, { value: { enabled: false } }],
      web_set: { error: "refus" },
    });
    await page.until(async () => (await moduleSwitch("web").isDisabled()) === false, "web state");
    await moduleSwitch("web").click();
    await untilText(".pmodule-card[data-key=web] .control-outcome", "⛔ refus");
    await page.page.locator(".nav-entry", { hasText: "Quarantaine" }).click();
    await page.page.locator(".nav-entry", { hasText: "Protection" }).click();
    await page.untilCalled("web_status", 2);
    await page.until(async () => (await moduleSwitch("web").getAttribute("aria-checked")) === "false", "web off");
    assert.equal(await page.count(".control-outcome"), 0);
  });
});

describe("firewall", () => {
  it("shows the one filtering state of the host and asks to switch it on", async () => {
    await openProtection({
      ...HEALTHY,
      firewall_status: { value: firewall({ all_on: false, domain: false, private: false, public: false }) },
      firewall_set: { hold: true },
    });
    await untilText(".firewall-state", "Filtrage des connexions entrantes inactif");
    assert.equal(await firewallSwitch().getAttribute("aria-checked"), "false");
    assert.deepEqual(await texts(".profile-chip"), ["Pare-feu du système (nftables) : OFF"]);
    assert.equal(await page.page.getByText(/Domaine|Privé|Public/).count(), 0);
    const colour = await page.page.locator(".profile-chip").evaluate((one) => getComputedStyle(one).color);
    assert.equal(colour, "rgb(251, 113, 133)");
    await lowerScreenshot("protection-firewall-off");
    await firewallSwitch().click();
    const [call] = await page.untilCalled("firewall_set");
    assert.deepEqual(call.args, { enable: true });
    assert.deepEqual(await page.untilSounds(1), [{ name: "success", volume: 0.45 }]);
  });

  const cases = [
    {
      name: "an answer that is not all on",
      answer: { value: firewall({ all_on: false, domain: false }) },
      banner: "Pare-feu désactivé.",
      checked: "false",
      line: "Filtrage des connexions entrantes inactif",
    },
    {
      name: "a failure",
      answer: { error: "Droits administrateur requis." },
      banner: "⛔ Droits administrateur requis.",
      checked: "true",
      line: "Filtrage des connexions entrantes actif",
    },
  ];
  for (const { name, answer, banner, checked, line } of cases) {
    it(`switches off and shows ${name}`, async () => {
      await openProtection({ ...HEALTHY, firewall_set: answer });
      await untilText(".firewall-state", "Filtrage des connexions entrantes actif");
      await firewallSwitch().click();
      const [call] = await page.untilCalled("firewall_set");
      assert.deepEqual(call.args, { enable: false });
      await untilText(".firewall-panel .control-outcome", banner);
      assert.equal(await firewallSwitch().getAttribute("aria-checked"), checked);
      assert.equal(await page.text(".firewall-state"), line);
      assert.deepEqual(await page.untilSounds(1), [{ name: "warning", volume: 0.45 }]);
    });
  }

  it("shows nftables' refusal as unknown profiles, never as OFF", async () => {
    const refused =
      "Lecture du pare-feu impossible : droits administrateur requis (nftables : cache initialization failed: Operation not permitted)";
    await openProtection({ ...HEALTHY, firewall_status: { error: refused } });
    await untilText(".firewall-problem", `⛔ ${refused}`);
    assert.equal(await page.text(".firewall-state"), "État inconnu");
    assert.deepEqual(await texts(".profile-chip"), ["Pare-feu du système (nftables) : —"]);
    assert.equal(await page.text(".firewall-panel .protection-panel-title"), "Pare-feu (nftables)");
  });

  it("words the banner by the wanted state when the answer differs", async () => {
    await openProtection({
      ...HEALTHY,
      firewall_status: { error: "x" },
      firewall_set: { value: firewall({ all_on: false, private: false }) },
    });
    await untilText(".firewall-problem", "⛔ x");
    await firewallSwitch().click();
    await untilText(".firewall-panel .control-outcome", "✅ Pare-feu activé.");
    assert.deepEqual((await page.callsNamed("firewall_set")).map((call) => call.args), [{ enable: true }]);
    assert.equal(await firewallSwitch().getAttribute("aria-checked"), "false");
    assert.equal(await page.count(".firewall-problem"), 0);
  });
});

describe("connections", () => {
  it("shows the first thirty of sixty connections in the answered order, as text", async () => {
    const rows = Array.from({ length: 60 }, (_, index) => connection(index));
    rows[0] = { remote: HOSTILE, port: 80, process: HOSTILE, pid: 1 };
    await openProtection({ ...HEALTHY, get_connections: { value: rows } });
    await page.until(async () => (await page.count(".connection-row")) === 30, "30 rows");
    const addresses = await texts(".connection-address");
    assert.equal(addresses[0], `${HOSTILE}:80`);
    assert.deepEqual(addresses.slice(1), rows.slice(1, 30).map((row) => `${row.remote}:443`));
    assert.equal(await page.text(".connection-process >> nth=1"), "proc1");
    assert.equal(await page.count(".connections-panel img, .connections-panel b"), 0);
    assert.equal(await page.page.evaluate(() => window.__ran), undefined);
    await lowerScreenshot("protection-connections");
  });

  it("says when there is no connection", async () => {
    await openProtection({ ...HEALTHY, get_connections: { value: [] } });
    await untilText(".connections-list", "Aucune connexion établie détectée.");
  });

  it("keeps the old rows until a refresh answers, then replaces them", async () => {
    await openProtection({
      ...HEALTHY,
      get_connections: [{ value: [connection(1)] }, { hold: true }],
    });
    await untilText(".connection-address", "203.0.113.1:443");
    await page.page.locator(".connections-refresh").click();
    await page.untilCalled("get_connections", 2);
    assert.equal(await page.text(".connection-address"), "203.0.113.1:443");
    await page.release(await page.lastIndexOf("get_connections"), { value: [connection(5), connection(6)] });
    await untilText(".connection-address", "203.0.113.5:443\n203.0.113.6:443");
  });

  it("shows a failed refresh instead of an empty list", async () => {
    await openProtection({
      ...HEALTHY,
      get_connections: [{ value: [connection(1)] }, { error: "Table illisible" }],
    });
    await untilText(".connection-address", "203.0.113.1:443");
    await page.page.locator(".connections-refresh").click();
    await untilText(".connections-list", "⛔ Table illisible");
  });
});

describe("update check", () => {
  const cases = [
    {
      name: "a newer version",
      answer: { value: { status: "update_available", message: "Version 1.1.0 disponible." } },
      sound: { name: "notification", volume: 0.5 },
      message: "Version 1.1.0 disponible.",
    },
    {
      name: "an offline service",
      answer: { value: { status: "offline", message: "Serveur hors ligne <b>!</b>" } },
      sound: { name: "success", volume: 0.5 },
      message: "Serveur hors ligne <b>!</b>",
    },
    {
      name: "a failed call",
      answer: { error: "Command check_updates not found" },
      sound: { name: "error", volume: 0.4 },
      message: "Serveur de mise à jour injoignable.",
    },
  ];
  for (const { name, answer, sound, message } of cases) {
    it(`shows ${name}`, async () => {
      await openProtection({ ...HEALTHY, check_updates: [{ hold: true }, answer] });
      const button = page.page.locator(".protection-update-button");
      assert.equal(await button.innerText(), "🔄 Vérifier la version");
      await button.click();
      await page.untilCalled("check_updates", 2);
      assert.equal(await button.innerText(), "Vérification…");
      assert.equal(await button.isDisabled(), true);
      await page.release(await page.lastIndexOf("check_updates"), answer);
      await untilText(".database-message", message);
      assert.equal(await button.isDisabled(), false);
      assert.deepEqual(await page.untilSounds(1), [sound]);
    });
  }

  it("shows the default sentence again while a new check runs", async () => {
    await openProtection({ ...HEALTHY, check_updates: [{ value: { status: "up_to_date", message: "À jour." } }, { hold: true }] });
    await page.page.locator(".protection-update-button").click();
    await untilText(".database-message", "À jour.");
    await page.page.locator(".protection-update-button").click();
    await page.untilCalled("check_updates", 3);
    await untilText(".database-message", "Elles changent avec la version du programme : vérifiez si une version plus récente existe.");
  });
});

describe("answers after the page is gone", () => {
  it("have no effect", async () => {
    await openProtection({ ...HEALTHY, realtime_status: { hold: true }, web_status: { hold: true } });
    await page.untilCalled("web_status");
    await page.page.locator(".nav-entry", { hasText: "Quarantaine" }).click();
    await page.release(await page.lastIndexOf("realtime_status"), { value: realtime() });
    await page.release(await page.lastIndexOf("web_status"), { error: "x" });
    await page.page.locator(".nav-entry", { hasText: "Protection" }).click();
    await page.untilCalled("realtime_status", FOOTER_CALLS + 2);
  });
});

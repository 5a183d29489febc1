// Pure rules of the optimisation page and the overlays: the run's percents
// and report lines, the disk analysis summary, the tools' texts, the
// application tables and the suggestions' conditions.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  cleanLines,
  defragSummary,
  doneBody,
  freedMegabytes,
  startupLine,
  taskPercent,
} from "../../dist/src/optimisation/optim_tasks.js";
import { greedyRow, memoryShare } from "../../dist/src/optimisation/list_records.js";
import {
  diagnosticFailure,
  diagnosticText,
  gpuText,
  videoMemory,
} from "../../dist/src/optimisation/tools_texts.js";
import {
  applicationName,
  optimizeSuggestion,
  scanDue,
  scanSuggestion,
  updateSuggestion,
} from "../../dist/src/toasts/suggestions.js";
import { optimisationDetail, scanOutcome } from "../../dist/src/toasts/toast_texts.js";

const MIB = 1024 * 1024;

describe("run", () => {
  const percents = [
    [1, [50]],
    [2, [25, 75]],
    [3, [17, 50, 83]],
    [4, [13, 38, 63, 88]],
    [5, [10, 30, 50, 70, 90]],
    [6, [8, 25, 42, 58, 75, 92]],
  ];
  for (const [total, expected] of percents) {
    it(`gives ${expected.join(", ")} for ${total} task(s)`, () => {
      assert.deepEqual(
        expected.map((_, index) => taskPercent(index, total)),
        expected,
      );
    });
  }

  it("counts whole mebibytes, rounded down", () => {
    assert.equal(freedMegabytes(2 * MIB - 1), 1);
    assert.equal(freedMegabytes(2 * MIB), 2);
    assert.equal(freedMegabytes(MIB - 1), 0);
    assert.equal(freedMegabytes("x"), 0);
  });

  const kept = {
    locked_open: 0,
    locked_recent: 0,
    locked_other_user: 0,
    locked_unknown: 0,
    locked_folders: 0,
    locked_refused: 0,
    locked_unreadable_folders: 0,
  };
  const base = { files_deleted: 0, dirs_deleted: 0, bytes_freed: 0, locked: 0, scheduled_reboot: 0, elevated: false, ...kept };
  const cleanings = [
    {
      what: "a plain cleaning",
      report: { ...base, files_deleted: 12, dirs_deleted: 3, bytes_freed: 5 * MIB + 7 },
      deep: false,
      lines: ["• Fichiers temporaires : 12 fichiers et 3 dossiers supprimés, 5,2 Mo libérés."],
    },
    {
      what: "each reason, plural, with rights",
      report: {
        ...base,
        files_deleted: 1,
        locked: 12,
        locked_open: 2,
        locked_recent: 2,
        locked_other_user: 2,
        locked_unknown: 2,
        locked_folders: 2,
        locked_refused: 2,
        elevated: true,
      },
      deep: true,
      lines: [
        "• Fichiers temporaires : 1 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   12 éléments laissés en place : 2 fichiers ouverts par un programme, 2 fichiers récents (moins de 24 h), 2 fichiers d’un autre utilisateur, 2 fichiers peut-être ouverts par un programme, 2 dossiers encore utiles, 2 fichiers dont le système a refusé la suppression.",
      ],
    },
    {
      what: "one reason, singular, and a held file",
      report: { ...base, locked: 2, locked_open: 1, locked_folders: 1 },
      deep: false,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   2 éléments laissés en place : 1 fichier ouvert par un programme, 1 dossier encore utile.",
      ],
    },
    {
      what: "one element left, a recent file",
      report: { ...base, locked: 1, locked_recent: 1 },
      deep: false,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   1 élément laissé en place : 1 fichier récent (moins de 24 h).",
      ],
    },
    {
      what: "folders that could not be read",
      report: { ...base, locked: 3, locked_open: 1, locked_unreadable_folders: 2 },
      deep: false,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   3 éléments laissés en place : 1 fichier ouvert par un programme, 2 dossiers illisibles.",
      ],
    },
    {
      what: "one folder that could not be read",
      report: { ...base, locked: 1, locked_unreadable_folders: 1 },
      deep: false,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   1 élément laissé en place : 1 dossier illisible.",
      ],
    },
    {
      what: "an elevated cleaning that left the user’s folders alone",
      report: {
        ...base,
        elevated: true,
        user_folders_refusal: "le dossier de données /home/ana/.local/share/TALVO est derrière un lien d’un autre utilisateur",
      },
      deep: true,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   Vos dossiers n’ont pas été nettoyés, faute de pouvoir lire vos exclusions : le dossier de données /home/ana/.local/share/TALVO est derrière un lien d’un autre utilisateur. Seuls les dossiers du système l’ont été.",
      ],
    },
    {
      what: "reasons that do not add up",
      report: { ...base, locked: 3, locked_recent: 1 },
      deep: false,
      lines: ["• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.", "   3 éléments laissés en place."],
    },
    {
      what: "programs whose files cannot be read",
      report: { ...base, locked: 1, locked_unknown: 1, unreadable_programs: 1 },
      deep: false,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   1 élément laissé en place : 1 fichier peut-être ouvert par un programme.",
        "   1 programme dont les fichiers ouverts ne peuvent pas être lus : les fichiers touchés depuis son démarrage sont laissés en place.",
      ],
    },
    {
      what: "two programs whose files cannot be read",
      report: { ...base, unreadable_programs: 2 },
      deep: false,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   2 programmes dont les fichiers ouverts ne peuvent pas être lus : les fichiers touchés depuis leur démarrage sont laissés en place.",
      ],
    },
    {
      what: "a deep cleaning whose elevation failed",
      report: {
        ...base,
        elevation_failure: "aucun agent d'authentification n'est disponible dans cette session (pkexec : Error getting authority)",
      },
      deep: true,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   Nettoyage approfondi non fait. Cause : aucun agent d'authentification n'est disponible dans cette session (pkexec : Error getting authority). Le nettoyage ordinaire de vos dossiers a été fait à la place.",
      ],
    },
    {
      what: "a deep cleaning without rights and no cause given",
      report: base,
      deep: true,
      lines: [
        "• Fichiers temporaires : 0 fichier et 0 dossier supprimé, 0 octet libéré.",
        "   Nettoyage approfondi non fait. Le nettoyage ordinaire de vos dossiers a été fait à la place.",
      ],
    },
  ];
  // No line promises a deletion at restart: nothing is ever scheduled for one here.
  it("never promises a restart", () => {
    const all = cleanings.flatMap(({ report, deep }) => cleanLines({ ...report, scheduled_reboot: 3 }, deep).lines);
    assert.ok(all.every((line) => !line.includes("redémarrage")), all.join("\n"));
  });
  for (const { what, report, deep, lines } of cleanings) {
    it(`writes the lines of ${what}`, () => assert.deepEqual(cleanLines(report, deep).lines, lines));
  }

  // A megabyte freed is not "0 Mo".
  it("writes the freed size in the unit that shows it", () => {
    const report = (bytes) => ({ files_deleted: 1, dirs_deleted: 0, bytes_freed: bytes, locked: 0, scheduled_reboot: 0 });
    assert.match(cleanLines(report(1000000), false).lines[0], /, 1,0 Mo libéré\.$/);
    assert.match(cleanLines(report(4096), false).lines[0], /, 4,1 Ko libérés\.$/);
    assert.equal(cleanLines(report(4096), false).freedBytes, 4096);
  });

  const analyses = [
    ["VERBOSE: Début\r\nverbose :  Fragmentation totale = 7 %\r\nFin", "Fragmentation totale = 7 %"],
    ["COMMENTAIRES : Il est recommandé d’optimiser ce volume.\n", "Il est recommandé d’optimiser ce volume."],
    ["fragmentation élevée\nYou do not need to defragment. Recommended", "You do not need to defragment. Recommended"],
    ["Optimize-Volume : introuvable\n\n", "analyse terminée."],
    ["", "analyse terminée."],
    [
      "Analyse de la fragmentation de / :\nFichiers analysés : 900\nFichiers fragmentés : 0,7 % (6 fichier(s))\nOctets dans des fichiers fragmentés : 2,5 %",
      "Fichiers fragmentés : 0,7 % (6 fichier(s))",
    ],
  ];
  for (const [output, summary] of analyses) {
    it(`sums up ${JSON.stringify(output)}`, () => assert.equal(defragSummary(output), summary));
  }

  it("counts the startup entries", () => {
    const on = { enabled: true };
    assert.equal(
      startupLine([on, on]),
      "• Démarrage : 2 programmes se lancent avec la session. Désactivez les inutiles dans « Programmes au démarrage ».",
    );
    assert.equal(
      startupLine([on, { enabled: false }, {}]),
      "• Démarrage : 1 programme se lance avec la session (2 déjà désactivés). Désactivez les inutiles dans « Programmes au démarrage ».",
    );
  });

  it("writes the end notice with the freed size only when some was freed", () => {
    assert.equal(doneBody(2, 0), "2 tâches exécutées.");
    assert.equal(doneBody(3, 41000000), "3 tâches exécutées · 41,0 Mo libérés.");
    assert.equal(doneBody(1, 1000000), "1 tâche exécutée · 1,0 Mo libéré.");
  });
});

describe("advanced tools", () => {
  it("writes video memory in Go from 1024 Mo on", () => {
    assert.equal(videoMemory(1024), "1,0 Go");
    assert.equal(videoMemory(1023), "1\u202F023 Mo");
    assert.equal(videoMemory(6144), "6,0 Go");
  });

  it("lists the adapters, or says there is none", () => {
    assert.equal(gpuText([]), "Aucune carte graphique détectée.");
    assert.equal(
      gpuText([{ name: "<b>GPU</b>", driver: "31.0", vram_mb: 512 }]),
      "Carte graphique détectée :\n  • <b>GPU</b>\n    Pilote 31.0 · 512 Mo VRAM",
    );
    assert.equal(
      gpuText([{ name: "iGPU", driver: "i915 6.1", vram_mb: null }]),
      "Carte graphique détectée :\n  • iGPU\n    Pilote i915 6.1 · mémoire vidéo non communiquée par le pilote",
    );
  });

  it("writes the diagnosis without a made-up service count or disk state", () => {
    const stats = { score: 85, used_mem_mb: 3200, total_mem_mb: 8192, mem_percent: 39, rules_count: 5 };
    assert.equal(
      diagnosticText(stats, { count: 42 }),
      "Diagnostic santé système :\n  Score : 85/100\n  Mémoire : 3,1 / 8,0 Go (39%)\n  Règles actives : 5\n  Services en cours : 42",
    );
  });

  // One line per fact that could not be read: its own reason where its figure
  // would be, and the score says what it was made without.
  const FAILURES = [
    {
      name: "a failing services count",
      stats: {},
      services: { failure: "Services illisibles : systemd ne fonctionne pas sur ce système." },
      line: "  Services en cours : Services illisibles : systemd ne fonctionne pas sur ce système.",
    },
    {
      name: "unread memory",
      stats: { unread_facts: [{ fact: "mémoire", reason: "Mémoire illisible : /proc/meminfo" }] },
      services: { count: 3 },
      line: "  Mémoire : Mémoire illisible : /proc/meminfo",
      scoreNote: "    Score établi sans la mémoire : Mémoire illisible : /proc/meminfo",
    },
  ];
  for (const failure of FAILURES) {
    it(`tells ${failure.name} with its reason`, () => {
      const lines = diagnosticText({ score: 100, ...failure.stats }, failure.services).split("\n");
      assert.ok(lines.includes(failure.line), lines.join("\n"));
      if (failure.scoreNote) assert.equal(lines[2], failure.scoreNote);
    });
  }
  it("tells a failed dashboard with its reason", () => {
    assert.equal(diagnosticFailure("Tableau de bord indisponible : x"), "Diagnostic indisponible : Tableau de bord indisponible : x");
  });
});

describe("application names", () => {
  const greedy = [
    ["msedge.exe", "Microsoft Edge", "🌐"],
    ["Code.exe", "VS Code", "🧩"],
    ["notepad.exe", "notepad", "⚙️"],
    ["spotify", "Spotify", "🎵"],
    ["NODE.EXE", "Node.js", "🟩"],
  ];
  for (const [name, display, icon] of greedy) {
    it(`shows ${name} as ${display}`, () => {
      const row = greedyRow({ name, mem_mb: 10, cpu: 1 });
      assert.deepEqual([row.display, row.icon], [display, icon]);
    });
  }

  it("names suggestions with the shorter table", () => {
    assert.equal(applicationName("Spotify.exe"), "Spotify");
    assert.equal(applicationName("node.EXE"), "node");
    assert.equal(applicationName("msedge.exe"), "Microsoft Edge");
  });

  it("scales the bars to the largest visible row", () => {
    const rows = [{ mem_mb: 2000 }, { mem_mb: 500 }];
    assert.equal(memoryShare(500, rows), 25);
    assert.equal(memoryShare(500, [rows[1]]), 100);
    assert.equal(memoryShare(0, [{ mem_mb: 0 }]), 0);
  });
});

describe("suggestions", () => {
  const labels = [
    ["", true],
    ["Jamais", true],
    ["Il y a 4 j", false],
    ["Il y a 5 j", true],
    ["Il y a 12j", true],
    ["Il y a 3 h", false],
    ["À l'instant", false],
  ];
  for (const [label, due] of labels) {
    it(`${due ? "asks" : "does not ask"} for a scan after "${label}"`, () => assert.equal(scanDue(label), due));
  }

  it("words the scan suggestion", () => {
    assert.equal(scanSuggestion({ last_scan_label: "Jamais" }).message, "Aucune analyse effectuée. Lancez un premier scan.");
    assert.equal(scanSuggestion({ last_scan_label: "Il y a 5 j" }).message, "Dernière analyse : Il y a 5 j.");
    assert.equal(scanSuggestion({ last_scan_label: "Il y a 4 j" }), null);
  });

  it("suggests closing only a first process of 1500 Mo or more", () => {
    assert.equal(optimizeSuggestion({ processes: [{ name: "chrome.exe", mem_mb: 1499 }] }), null);
    assert.equal(optimizeSuggestion({ processes: [] }), null);
    assert.equal(
      optimizeSuggestion({ processes: [{ name: "chrome.exe", mem_mb: 1536 }, { name: "x", mem_mb: 9000 }] }).message,
      "Google Chrome utilise 1,5 Go de RAM.",
    );
  });

  const updates = [
    [{ available: true, message: "v2" }, "https://example.test/download/", "Télécharger"],
    [{ available: true, message: "v2" }, "", null],
  ];
  for (const [answer, page, action] of updates) {
    it(`offers ${action ?? "no action"} for an update with the download page "${page}"`, () =>
      assert.equal(updateSuggestion(answer, page).action, action));
  }
  it("suggests no update when none is available", () =>
    assert.equal(updateSuggestion({ available: false }, "https://example.test/download/"), null));
});

describe("toast texts", () => {
  it("words the scan outcomes", () => {
    assert.deepEqual(scanOutcome({ cancelled: true, files: 3, threats: 0 }, "Analyse"), {
      icon: "■",
      title: "Analyse arrêtée",
      detail: "Analyse interrompue par l'utilisateur.",
    });
    assert.equal(scanOutcome({ files: 1234, threats: 1 }, "Scan").detail, "1\u202F234 fichiers · 1 menace");
    assert.equal(scanOutcome({ files: 2, threats: 2 }, "Scan").detail, "2 fichiers · 2 menaces");
    assert.equal(scanOutcome({ files: 2, threats: 0 }, "Scan").icon, "✅");
  });

  // Only a whole pass is told with "✅".
  const partials = [
    [{ files: 2, threats: 0, unread: 0 }, "✅", "Scan terminée", "2 fichiers · 0 menace"],
    [{ files: 2, threats: 0, unread: 1 }, "ℹ️", "Scan terminée en partie", "2 fichiers · 0 menace · 1 élément non lu"],
    [{ files: 9, threats: 0, unread: 3 }, "ℹ️", "Scan terminée en partie", "9 fichiers · 0 menace · 3 éléments non lus"],
    [{ files: 2, threats: 1, unread: 1 }, "⚠️", "Scan terminée", "2 fichiers · 1 menace"],
  ];
  for (const [result, icon, title, detail] of partials) {
    it(`words a scan with ${result.unread} unread and ${result.threats} threat`, () =>
      assert.deepEqual(scanOutcome(result, "Scan"), { icon, title, detail }));
  }

  it("words the end of a run", () => {
    assert.equal(optimisationDetail({ count: 1, freedMb: 0 }), "1 tâche");
    assert.equal(optimisationDetail({ count: 3, freedMb: 12 }), "3 tâches · 12 Mo libérés");
    assert.equal(optimisationDetail({ count: 1, freedMb: 1 }), "1 tâche · 1 Mo libéré");
    assert.equal(optimisationDetail({ count: 1, freedMb: 1500 }), "1 tâche · 1\u202F500 Mo libérés");
    assert.equal(optimisationDetail({ count: 1, freedMb: 0, freed_bytes: 1000000 }), "1 tâche · 1,0 Mo libéré");
    assert.equal(optimisationDetail({ count: 1, freedMb: 0, freed_bytes: 0 }), "1 tâche");
  });
});

// Pure rules of the dashboard, quarantine and history pages: the score ring's
// arithmetic, the week chart, and the lists' search and filters.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { arcOffset, easedValue, ringColour, ringGeometry } from "../../dist/src/common/score_ring.js";
import {
  lastScanSentence,
  protectionState,
  readDashboard,
  rulesFigure,
  unreadScoreLines,
} from "../../dist/src/dashboard/dashboard_records.js";
import {
  chartPoints,
  chartScale,
  dailyCounts,
  labelAnchor,
  linePath,
} from "../../dist/src/dashboard/week_chart.js";
import { TOUR_STEPS } from "../../dist/src/tour/tour_steps.js";
import { eventKind, readHistory, shownEvents } from "../../dist/src/history/history_records.js";
import { quarantinedCount, readScanSummary, unreadLines } from "../../dist/src/scanner/scanner_records.js";
import {
  levelColour,
  readQuarantine,
  shownEntries,
  totalSize,
} from "../../dist/src/quarantine/quarantine_records.js";

describe("guided tour", () => {
  it("speaks of the built-in rules and the program's version, not of signatures to download", () => {
    for (const step of TOUR_STEPS) assert.doesNotMatch(step.text, /signature|base de données/i, step.title);
  });
});

describe("score ring", () => {
  const colours = [
    { shown: 100, colour: "#34D399" },
    { shown: 80, colour: "#34D399" },
    { shown: 79.99, colour: "#F59E0B" },
    { shown: 50, colour: "#F59E0B" },
    { shown: 49.99, colour: "#F43F5E" },
    { shown: 0, colour: "#F43F5E" },
  ];
  for (const { shown, colour } of colours) {
    it(`is ${colour} at ${shown}`, () => assert.equal(ringColour(shown), colour));
  }

  it("eases out over 1200 ms and stops at the target", () => {
    assert.equal(easedValue(0, 100, 0), 0);
    assert.equal(easedValue(0, 100, 600), 87.5);
    assert.equal(easedValue(0, 100, 1200), 100);
    assert.equal(easedValue(0, 100, 5000), 100);
    assert.equal(easedValue(90, 65, 600), 90 - 25 * 0.875);
  });

  it("has the radius and dash of its size", () => {
    const { radius, circumference, centre } = ringGeometry(140);
    assert.equal(radius, 60.5);
    assert.equal(centre, 70);
    assert.equal(circumference, 2 * Math.PI * 60.5);
    assert.equal(arcOffset(100, 25), 75);
    assert.equal(arcOffset(100, 140), 0);
    assert.equal(arcOffset(100, -5), 100);
  });
});

describe("dashboard answer", () => {
  it("keeps what the answer says and marks the rest unknown", () => {
    assert.deepEqual(readDashboard({ score: 65, files_scanned: 12, realtime_active: false, last_scan_label: "Jamais" }), {
      score: 65,
      files_scanned: 12,
      threats_blocked: null,
      realtime_active: false,
      last_scan_label: "Jamais",
      unread_facts: [],
      rules_count: null,
      drive_watch_active: null,
      rules_compiled: null,
      threats_unhandled: null,
    });
    assert.deepEqual(readDashboard("x"), readDashboard({}));
  });

  // Statistics that could not be read answer zeros: the page shows their
  // counters as unknown and says what the score was made without.
  it("marks the counters of unread statistics unknown and names the fact", () => {
    const read = readDashboard({
      score: 100,
      files_scanned: 0,
      threats_blocked: 0,
      last_scan_label: "Jamais",
      unread_facts: [{ fact: "statistiques", reason: "Statistiques illisibles : /d/stats.json" }],
    });
    assert.equal(read.files_scanned, null);
    assert.equal(read.threats_blocked, null);
    assert.equal(read.last_scan_label, null);
    assert.deepEqual(unreadScoreLines({ phase: "ready", data: read }), [
      "Score établi sans les statistiques d’analyse : Statistiques illisibles : /d/stats.json",
    ]);
    assert.equal(readDashboard({ score: "100", realtime_active: "true" }).score, null);
  });

  // The signature base says what the engine has, never "À jour".
  const bases = [
    { load: { phase: "loading" }, figure: { value: "…", tone: "pending" } },
    { load: { phase: "failed", error: "x" }, figure: { value: "—", tone: "pending" } },
    { answer: { rules_count: 5, rules_compiled: true, db_status: "À jour" }, figure: { value: "5 règles", tone: "good" } },
    { answer: { rules_count: 1, rules_compiled: true }, figure: { value: "1 règle", tone: "good" } },
    { answer: { rules_count: 5, rules_compiled: false }, figure: { value: "Non compilée", tone: "bad" } },
    { answer: { rules_count: 5, db_status: "À jour" }, figure: { value: "—", tone: "pending" } },
  ];
  for (const { load, answer, figure } of bases) {
    it(`shows the signature base as ${figure.value}`, () => {
      const shown = load ?? { phase: "ready", data: readDashboard(answer) };
      assert.deepEqual(rulesFigure(shown), figure);
    });
  }

  const states = [
    { load: { phase: "loading" }, state: "loading" },
    { load: { phase: "failed", error: "x" }, state: "unknown" },
    { load: { phase: "ready", data: readDashboard({ realtime_active: true }) }, state: "active" },
    { load: { phase: "ready", data: readDashboard({ realtime_active: false }) }, state: "inactive" },
    { load: { phase: "ready", data: readDashboard({}) }, state: "unknown" },
  ];
  for (const { load, state } of states) {
    it(`reads ${state} protection`, () => assert.equal(protectionState(load), state));
  }

  it("names the last scan only when there is a label", () => {
    const advice = "Effectuez un scan complet pour vérifier l'intégrité de votre système.";
    assert.equal(lastScanSentence("Jamais"), `Dernière analyse : Jamais. ${advice}`);
    assert.equal(lastScanSentence(""), advice);
    assert.equal(lastScanSentence(null), advice);
  });
});

describe("week chart", () => {
  // Local noon on 14 March 2025.
  const now = new Date(2025, 2, 14, 12, 0).getTime();
  const at = (day, hour, minute = 0, second = 0) => new Date(2025, 2, day, hour, minute, second).getTime() / 1000;
  const event = (etype, date_epoch, threats = null) => ({ etype, date_epoch, threats });

  it("counts scans and threats per local day, oldest first", () => {
    const events = [
      event("Analyses", at(14, 0, 0, 0)),
      event("Analyses", at(14, 23, 59, 59)),
      event("Menaces", at(14, 8), 1),
      event("Analyses", at(13, 23, 59, 59), 2),
      event("Protection", at(10, 9), 1),
      event("Menaces", at(8, 0, 0, 0), 1),
      event("Analyses", at(7, 23, 59, 59)),
      event("Actions", at(12, 10)),
      event("Mises à jour", at(12, 10)),
      event("Analyses", 0),
      event("Analyses", at(15, 0, 0, 0)),
    ];
    assert.deepEqual(dailyCounts(events, now), {
      scans: [0, 0, 0, 0, 0, 1, 2],
      threats: [1, 0, 1, 0, 0, 0, 1],
    });
  });

  it("gives an empty history a flat week", () => {
    assert.deepEqual(dailyCounts([], now), { scans: [0, 0, 0, 0, 0, 0, 0], threats: [0, 0, 0, 0, 0, 0, 0] });
  });

  it("keeps calendar days across a change to summer time", (test) => {
    // In Paris, 30 March 2025 is 23 hours long.
    const zone = process.env.TZ;
    process.env.TZ = "Europe/Paris";
    test.after(() => {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    });
    const april = new Date(2025, 3, 1, 12).getTime();
    const day = (date, hour, minute = 0) => new Date(2025, 2, date, hour, minute).getTime() / 1000;
    const events = [
      event("Analyses", day(30, 0)),
      event("Analyses", day(30, 23, 30)),
      event("Analyses", day(31, 0)),
      event("Analyses", day(26, 0)),
      event("Analyses", day(26, 23, 30)),
      event("Analyses", day(25, 23, 30)),
    ];
    assert.equal(new Date(2025, 2, 31).getTime() - new Date(2025, 2, 30).getTime(), 23 * 3600 * 1000);
    assert.deepEqual(dailyCounts(events, april).scans, [2, 0, 0, 0, 2, 1, 0]);
  });

  it("places the points of the fixed example", () => {
    const scans = [8, 12, 9, 15, 11, 14, 18];
    const threats = [0, 1, 0, 2, 0, 1, 0];
    const scale = chartScale(scans, threats);
    assert.equal(scale, 18);
    const points = chartPoints(scans, scale);
    assert.equal(points[0].x, 0);
    assert.equal(points[6].x, 640);
    assert.equal(points[3].x, 320);
    assert.equal(points[6].y, 0);
    assert.equal(points[0].y, 130 - (8 / 18) * 130);
    assert.equal(linePath(chartPoints([0, 1], 1)), "M0 130 L106.66666666666667 0");
  });

  it("scales a week without any event to 1", () => {
    const zeros = [0, 0, 0, 0, 0, 0, 0];
    assert.equal(chartScale(zeros, zeros), 1);
    assert.ok(chartPoints(zeros, 1).every((point) => point.y === 130));
  });

  it("anchors the first label at its start and the last at its end", () => {
    assert.deepEqual([0, 1, 5, 6].map(labelAnchor), ["start", "middle", "middle", "end"]);
  });
});

describe("what a scan did not read", () => {
  it("reads a summary without the counts as a complete scan", () => {
    const summary = readScanSummary({ files_scanned: 3, results: [{ path: "/a", detections: [] }] });
    assert.deepEqual(unreadLines(summary), []);
    assert.equal(quarantinedCount(summary), 0);
  });

  it("leaves out kinds counted 0 or not counted at all", () => {
    const summary = readScanSummary({ skipped_folders: { build: 0, target: "x", ".git": 2 } });
    assert.deepEqual(summary.skipped_folders, [{ name: ".git", count: 2 }]);
  });

  it("counts only the results that went into quarantine", () => {
    const summary = readScanSummary({ results: [{ quarantined: true }, { quarantined: false }, {}, { quarantined: "yes" }] });
    assert.equal(quarantinedCount(summary), 1);
  });
});

describe("quarantine list", () => {
  const entries = readQuarantine({
    entries: [
      { id: "1", file_name: "facture.exe", threat: "Trojan.Dropper", original_path: "/home/u/Trojan", level: "Critique", size_bytes: 10 },
      { id: "2", file_name: "crack.zip", threat: "PUA.Bundler", original_path: "/x", level: "Moyen", size_bytes: 20 },
      { id: "3", file_name: "outil.dll", threat: "Adware", original_path: "/x", level: "Moyen", size_bytes: 30 },
      { id: "4", file_name: "odd.bin", threat: "Odd", original_path: "/x", level: "Étrange", size_bytes: 1 },
    ],
    count: 99,
    used_bytes: 99,
  });
  const ids = (list) => list.map((entry) => entry.id);

  it("adds the entries' own sizes", () => assert.equal(totalSize(entries), 61));

  const filters = [
    { name: "everything", level: "Tous", search: "", expected: ["1", "2", "3", "4"] },
    { name: "threat in capitals", level: "Tous", search: "TROJAN", expected: ["1"] },
    { name: "not the path", level: "Tous", search: "/home", expected: [] },
    { name: "not the level", level: "Tous", search: "moyen", expected: [] },
    { name: "level and search", level: "Moyen", search: "crack", expected: ["2"] },
    { name: "level only", level: "Moyen", search: "", expected: ["2", "3"] },
    { name: "unknown level only under all", level: "Faible", search: "odd", expected: [] },
  ];
  for (const { name, level, search, expected } of filters) {
    it(`filters ${name}`, () => assert.deepEqual(ids(shownEntries(entries, level, search)), expected));
  }

  it("colours the known levels and greys the others", () => {
    assert.deepEqual(["Critique", "Moyen", "Faible", "critique", "constructor"].map(levelColour), [
      "#F43F5E",
      "#F59E0B",
      "#10B981",
      "#8595B3",
      "#8595B3",
    ]);
  });

  it("reads a malformed answer as no entry", () => {
    assert.deepEqual(readQuarantine(null), []);
    assert.deepEqual(readQuarantine({ entries: "x" }), []);
  });
});

describe("history list", () => {
  const history = readHistory({
    events: [
      { id: 1, etype: "Actions", title: "Fichier restauré", detail: "Depuis la quarantaine", status: "Terminé", files: null },
      { id: 2, etype: "Actions ", title: "Presque", detail: "", status: "" },
      { id: 3, etype: "Analyses", title: "Analyse terminée", detail: "12 fichiers analysés", status: "Réussi", files: 12, duration_ms: 5 },
      { id: 4, etype: "Inconnu", title: "Autre", detail: "", status: "Terminé" },
    ],
    scans: 1,
  });
  const ids = (list) => list.map((event) => event.id);

  const filters = [
    { name: "exact kind", kind: "Actions", search: "", expected: ["1"] },
    { name: "unknown kind only under all", kind: "Tous", search: "autre", expected: ["4"] },
    { name: "detail but not title", kind: "Tous", search: "QUARANTAINE", expected: ["1"] },
    { name: "not the status", kind: "Tous", search: "réussi", expected: [] },
  ];
  for (const { name, kind, search, expected } of filters) {
    it(`filters ${name}`, () => assert.deepEqual(ids(shownEvents(history.events, kind, search)), expected));
  }

  it("keeps absent counters absent and reads missing totals as 0", () => {
    assert.equal(history.events[0].files, null);
    assert.equal(history.events[2].files, 12);
    assert.equal(history.events[1].threats, null);
    assert.deepEqual([history.scans, history.threats, history.bytes_scanned, history.total_ms], [1, 0, 0, 0]);
  });

  it("gives an unknown kind the grey dot", () => {
    assert.deepEqual(eventKind("Inconnu"), { icon: "•", colour: "#8595B3" });
    assert.equal(eventKind("Menaces").colour, "#F43F5E");
  });
});

// What the dashboard keeps of a DashboardStats answer. A field that is missing
// or of the wrong type is unknown (null), never replaced by a made-up value.

import { list, record } from "../common/records.js";
import { textOf } from "../text.js";

function number(value) {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function flag(value) {
  return typeof value === "boolean" ? value : null;
}

// The facts the score was made without, each with the reason it could not be
// read: "mémoire", "statistiques".
function readUnread(value) {
  return list(value)
    .map(record)
    .map((fact) => ({ fact: textOf(fact.fact), reason: textOf(fact.reason) }))
    .filter((fact) => fact.fact !== "");
}

export function readDashboard(answer) {
  const stats = record(answer);
  const unread = readUnread(stats.unread_facts);
  // Unreadable statistics answer zeros: the counters they hold are unknown.
  const counters = unread.some((fact) => fact.fact === "statistiques") ? {} : stats;
  return {
    score: number(stats.score),
    files_scanned: number(counters.files_scanned),
    threats_blocked: number(counters.threats_blocked),
    realtime_active: flag(stats.realtime_active),
    last_scan_label: typeof counters.last_scan_label === "string" ? counters.last_scan_label : null,
    unread_facts: unread,
    rules_count: number(stats.rules_count),
    drive_watch_active: flag(stats.drive_watch_active),
    rules_compiled: flag(stats.rules_compiled),
    threats_unhandled: number(counters.threats_unhandled),
  };
}

const FACT_NAMES = { mémoire: "la mémoire", statistiques: "les statistiques d’analyse" };

// "Score établi sans la mémoire : {reason}".
export function unreadSentence(fact) {
  return `Score établi sans ${FACT_NAMES[fact.fact] ?? fact.fact} : ${fact.reason}`;
}

// One line per fact the score was made without.
export function unreadScoreLines(load) {
  if (load.phase !== "ready") return [];
  return (load.data.unread_facts ?? []).map(unreadSentence);
}

// The signature base as the engine has it: how many rules, compiled or not.
export function rulesFigure(load) {
  if (load.phase === "loading") return { value: "…", tone: "pending" };
  if (load.phase === "failed") return { value: "—", tone: "pending" };
  const { rules_compiled: compiled, rules_count: count } = load.data;
  if (compiled === false) return { value: "Non compilée", tone: "bad" };
  if (compiled !== true || count === null) return { value: "—", tone: "pending" };
  return { value: `${count} règle${count > 1 ? "s" : ""}`, tone: "good" };
}

// The protection state the banner, the third figure and the module badges
// show: "loading", "active", "inactive" or "unknown" (failed, or not said).
export function protectionState(load) {
  if (load.phase === "loading") return "loading";
  if (load.phase === "failed") return "unknown";
  if (load.data.realtime_active === true) return "active";
  if (load.data.realtime_active === false) return "inactive";
  return "unknown";
}

export function lastScanSentence(label) {
  const prefix = label !== null && label !== "" ? `Dernière analyse : ${textOf(label)}. ` : "";
  return `${prefix}Effectuez un scan complet pour vérifier l'intégrité de votre système.`;
}

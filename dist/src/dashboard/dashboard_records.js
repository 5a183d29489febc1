// What the dashboard keeps of a DashboardStats answer. A field that is missing
// or of the wrong type is unknown (null), never replaced by a made-up value.

import { record } from "../common/records.js";
import { textOf } from "../text.js";

function number(value) {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function flag(value) {
  return typeof value === "boolean" ? value : null;
}

export function readDashboard(answer) {
  const stats = record(answer);
  return {
    score: number(stats.score),
    files_scanned: number(stats.files_scanned),
    threats_blocked: number(stats.threats_blocked),
    realtime_active: flag(stats.realtime_active),
    last_scan_label: typeof stats.last_scan_label === "string" ? stats.last_scan_label : null,
    // Not sent yet: whether the removable-drive watcher runs.
    drive_watch_active: flag(stats.drive_watch_active),
  };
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

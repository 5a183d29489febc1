// What the protection page keeps of its answers. A field that is missing or of
// the wrong type reads as unknown or empty, never as a made-up state.

import { count, list, record, text } from "../common/records.js";

function flag(value) {
  return typeof value === "boolean" ? value : null;
}

export function readRealtime(answer) {
  const status = record(answer);
  return {
    active: flag(status.active),
    stop_reason: text(status.stop_reason),
    watched: list(status.watched).map(text),
    // The watched folders that the user's exclusions cover.
    excluded: list(status.excluded).map(text),
    files_checked: count(status.files_checked),
    threats_caught: count(status.threats_caught),
    ransomware_alerts: count(status.ransomware_alerts),
    last_event: text(status.last_event),
    watch_limit_reached: status.watch_limit_reached === true,
  };
}

export function readFirewall(answer) {
  const status = record(answer);
  return {
    domain: flag(status.domain),
    private: flag(status.private),
    public: flag(status.public),
    all_on: flag(status.all_on),
  };
}

// The `heuristic` switch of the settings, which the ransomware defence follows.
export function readHeuristic(answer) {
  return flag(record(answer).heuristic);
}

export function readWeb(answer) {
  return flag(record(answer).enabled);
}

export function readConnections(answer) {
  return list(answer).map((value) => {
    const row = record(value);
    return { remote: text(row.remote), port: text(row.port), process: text(row.process) };
  });
}

export const SHOWN_CONNECTIONS = 30;

export function shownConnections(rows) {
  return rows.slice(0, SHOWN_CONNECTIONS);
}

// The removable-drive watcher, from the dashboard's answer: "loading",
// "active", "inactive" or "unknown".
export function driveWatchState(load) {
  if (load.phase === "loading") return "loading";
  if (load.phase === "failed" || load.data.drive_watch_active === null) return "unknown";
  return load.data.drive_watch_active ? "active" : "inactive";
}

const DRIVE_REASONS = {
  active: "Chaque clé branchée est analysée dès son arrivée.",
  inactive: "La surveillance des clés ne tourne pas : analysez-les depuis la page Scanner.",
  loading: "Lecture de l’état…",
  unknown: "L’état de la surveillance des clés n’a pas pu être lu.",
};

export function driveWatchReason(state) {
  return DRIVE_REASONS[state];
}

// "loading", "active", "inactive" or "unknown", from the real-time load.
export function realtimeState(load) {
  if (load.phase === "loading") return "loading";
  if (load.phase === "failed" || load.status.active === null) return "unknown";
  return load.status.active ? "active" : "inactive";
}

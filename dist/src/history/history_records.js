// What the history page and the dashboard's chart keep of a HistorySummary,
// the kinds of event and the page's search and filter.

import { count, list, matches, optionalCount, record, text } from "../common/records.js";

export const ALL_KINDS = "Tous";

export const EVENT_KINDS = [
  { etype: "Analyses", icon: "🔍", colour: "#3B82F6", choice: "🔍 Analyses" },
  { etype: "Menaces", icon: "🦠", colour: "#F43F5E", choice: "🦠 Menaces" },
  { etype: "Mises à jour", icon: "🔄", colour: "#22D3EE", choice: "🔄 Mises à jour" },
  { etype: "Actions", icon: "⚡", colour: "#F59E0B", choice: "⚙️ Actions" },
  { etype: "Protection", icon: "🛡️", colour: "#8B5CF6", choice: "🛡️ Protection" },
];

const OTHER_KIND = { icon: "•", colour: "#8595B3" };

export function eventKind(etype) {
  return EVENT_KINDS.find((kind) => kind.etype === etype) ?? OTHER_KIND;
}

function readEvent(value) {
  const event = record(value);
  return {
    id: text(event.id),
    etype: text(event.etype),
    title: text(event.title),
    detail: text(event.detail),
    status: text(event.status),
    date_epoch: count(event.date_epoch),
    files: optionalCount(event.files),
    threats: optionalCount(event.threats),
    duration_ms: optionalCount(event.duration_ms),
  };
}

export function readHistory(answer) {
  const summary = record(answer);
  return {
    events: list(summary.events).map(readEvent),
    scans: count(summary.scans),
    threats: count(summary.threats),
    bytes_scanned: count(summary.bytes_scanned),
    total_ms: count(summary.total_ms),
  };
}

export function shownEvents(events, kind, search) {
  return events.filter(
    (event) =>
      (kind === ALL_KINDS || event.etype === kind) && matches(search, event.title, event.detail),
  );
}

// What the quarantine page keeps of a QuarantineList, the level colours and
// the page's search and filter.

import { count, list, matches, record, text } from "../common/records.js";

export const ALL_LEVELS = "Tous";

export const LEVEL_CHOICES = [
  { value: ALL_LEVELS, label: "Tous les niveaux" },
  { value: "Critique", label: "🔴 Critique" },
  { value: "Moyen", label: "🟡 Moyen" },
  { value: "Faible", label: "🟢 Faible" },
];

const LEVEL_COLOURS = { Critique: "#F43F5E", Moyen: "#F59E0B", Faible: "#10B981" };

export function levelColour(level) {
  return Object.hasOwn(LEVEL_COLOURS, level) ? LEVEL_COLOURS[level] : "#8595B3";
}

function readEntry(value) {
  const entry = record(value);
  return {
    id: text(entry.id),
    file_name: text(entry.file_name),
    original_path: text(entry.original_path),
    threat: text(entry.threat),
    level: text(entry.level),
    size_bytes: count(entry.size_bytes),
    date_epoch: count(entry.date_epoch),
  };
}

export function readQuarantine(answer) {
  return list(record(answer).entries).map(readEntry);
}

// The sizes of the entries themselves; the answer's own totals are not used.
export function totalSize(entries) {
  return entries.reduce((sum, entry) => sum + entry.size_bytes, 0);
}

export function shownEntries(entries, level, search) {
  return entries.filter(
    (entry) =>
      (level === ALL_LEVELS || entry.level === level) &&
      matches(search, entry.file_name, entry.threat),
  );
}

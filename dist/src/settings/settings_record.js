// The Settings record as the page edits it: the native defaults, taking an
// answered record over, and the record sent by a save.

export const DEFAULT_RECORD = {
  minimize_to_tray: true,
  notifications: true,
  auto_update: true,
  anonymous_stats: false,
  scan_priority: "normal",
  update_frequency: "daily",
  scan_archives: true,
  scan_email: true,
  heuristic: true,
  quarantine_retention_days: 30,
  exclusions: [],
};

export const FIELDS = Object.keys(DEFAULT_RECORD);

function sameKind(value, model) {
  if (Array.isArray(model)) return Array.isArray(value) && value.every((item) => typeof item === "string");
  if (typeof model === "number") return typeof value === "number" && Number.isFinite(value);
  return typeof value === typeof model;
}

// Each field of the answer replaces the page's; a field that is missing or of
// another kind leaves the page's value.
export function applyRecord(current, answer) {
  const source = answer !== null && typeof answer === "object" ? answer : {};
  const next = { ...current };
  for (const field of FIELDS) {
    if (sameKind(source[field], DEFAULT_RECORD[field])) next[field] = source[field];
  }
  return next;
}

// The eleven fields in their order; `replaced` overrides some of them.
export function buildRecord(current, replaced = {}) {
  const record = {};
  for (const field of FIELDS) record[field] = field in replaced ? replaced[field] : current[field];
  return record;
}

// The day-count field's text as a number: an empty field gives 0, and what is
// not a number is sent as it reads (the native side refuses it).
export function retentionOf(textValue) {
  const trimmed = textValue.trim();
  if (trimmed === "") return 0;
  return Number(trimmed);
}

export const PRIORITIES = [
  { value: "low", label: "🐢 Basse" },
  { value: "normal", label: "⚖️ Normale" },
  { value: "high", label: "🚀 Haute" },
];

// How often the native side checks, as the stored record says: any other
// text than weekly or monthly counts as daily there too.
export function intervalSentence(frequency) {
  const every = { weekly: "semaine", monthly: "mois" }[frequency] ?? "jour";
  return `Vérification automatique au démarrage, puis une fois par ${every}.`;
}

export const FREQUENCIES = [
  { value: "daily", label: "📅 Quotidienne" },
  { value: "weekly", label: "📆 Hebdomadaire" },
  { value: "monthly", label: "📊 Mensuelle" },
];

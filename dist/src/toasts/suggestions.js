// The three suggestions checked once at the start of the main window, and
// the rules that decide them.

import { count, list, record, text } from "../common/records.js";
import { fixed } from "../format.js";

export const FIRST_DELAY_MS = 1500;
export const NEXT_DELAY_MS = 1400;
export const GREEDY_MB = 1500;

const APPLICATION_NAMES = [
  ["chrome", "Google Chrome"],
  ["edge", "Microsoft Edge"],
  ["firefox", "Firefox"],
  ["teams", "Microsoft Teams"],
  ["code", "VS Code"],
  ["docker", "Docker Desktop"],
  ["discord", "Discord"],
];

export function applicationName(processName) {
  const lower = processName.toLowerCase();
  const known = APPLICATION_NAMES.find(([contained]) => lower.includes(contained));
  return known ? known[1] : processName.replace(/\.exe$/i, "");
}

const DAYS_AGO = /Il y a (\d+)\s*j/;

export function scanDue(label) {
  if (label === "" || label === "Jamais") return true;
  const days = DAYS_AGO.exec(label);
  return days !== null && Number(days[1]) >= 5;
}

// Its action opens the download page; without one it only tells.
export function updateSuggestion(answer, downloadPage) {
  const info = record(answer);
  if (info.available !== true) return null;
  return {
    kind: "update",
    icon: "🔄",
    colour: "#22D3EE",
    title: "Mise à jour disponible",
    message: text(info.message),
    action: downloadPage === "" ? null : "Télécharger",
    sound: "notification",
  };
}

export function optimizeSuggestion(snapshot) {
  const first = list(record(snapshot).processes)[0];
  if (first === undefined) return null;
  const process = record(first);
  const megabytes = count(process.mem_mb);
  if (megabytes < GREEDY_MB) return null;
  return {
    kind: "optimize",
    icon: "🐘",
    colour: "#F59E0B",
    title: "Application gourmande",
    message: `${applicationName(text(process.name))} utilise ${fixed(megabytes / 1024, 1)} Go de RAM.`,
    action: "Optimiser",
    sound: "warning",
  };
}

export function scanSuggestion(dashboard) {
  const label = text(record(dashboard).last_scan_label);
  if (!scanDue(label)) return null;
  return {
    kind: "scan",
    icon: "🛰️",
    colour: "#10B981",
    title: "Analyse recommandée",
    message:
      label === "Jamais" ? "Aucune analyse effectuée. Lancez un premier scan." : `Dernière analyse : ${label}.`,
    action: "Scanner",
    sound: "notification",
  };
}

export function suggestionDelay(index) {
  return FIRST_DELAY_MS + index * NEXT_DELAY_MS;
}

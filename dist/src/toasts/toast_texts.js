// What the scan and optimisation toasts write, from their event payloads.

import { count, text } from "../common/records.js";
import { counted, freedText, frInteger, plural } from "../format.js";

export function scanLabel(progress, result) {
  const label = text(progress?.label) || text(result?.label);
  return label === "" ? "Analyse" : label;
}

export function scanColour(progress, result) {
  if (progress !== null) return "#22D3EE";
  if (result.cancelled === true) return "#F59E0B";
  return count(result.threats) > 0 ? "#F43F5E" : "#10B981";
}

export function scanOutcome(result, label) {
  if (result.cancelled === true) {
    return { icon: "■", title: `${label} arrêtée`, detail: "Analyse interrompue par l'utilisateur." };
  }
  const threats = count(result.threats);
  return {
    icon: threats > 0 ? "⚠️" : "✅",
    title: `${label} terminée`,
    detail: `${counted(result.files, "fichier", "fichiers")} · ${counted(threats, "menace", "menaces")}`,
  };
}

// The freed size from its bytes when the run sent them, else in megabytes.
function freedSize(result) {
  if (result.freed_bytes !== undefined) {
    const bytes = count(result.freed_bytes);
    return bytes > 0 ? freedText(bytes) : "";
  }
  const megabytes = count(result.freedMb);
  return megabytes > 0 ? `${frInteger(megabytes)} Mo ${plural(megabytes, "libéré", "libérés")}` : "";
}

export function optimisationDetail(result) {
  const tasks = count(result.count);
  const freed = freedSize(result);
  return `${tasks} tâche${tasks > 1 ? "s" : ""}${freed !== "" ? ` · ${freed}` : ""}`;
}

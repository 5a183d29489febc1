// The texts of the advanced tools' modal.

import { counted, fixed, frInteger, plural } from "../format.js";
import { count, list, record, text } from "../common/records.js";
import { unreadSentence } from "../dashboard/dashboard_records.js";

export function videoMemory(megabytes) {
  const value = count(megabytes);
  return value >= 1024 ? `${fixed(value / 1024, 1)} Go` : `${frInteger(value)} Mo`;
}

export function gpuText(answer) {
  const adapters = list(answer).map(record);
  if (adapters.length === 0) return "Aucune carte graphique détectée.";
  const lines = [adapters.length === 1 ? "Carte graphique détectée :" : "Cartes graphiques détectées :"];
  for (const adapter of adapters) {
    lines.push(`  • ${text(adapter.name)}`);
    const memory = adapter.vram_mb === null ? "mémoire vidéo non communiquée par le pilote" : `${videoMemory(adapter.vram_mb)} VRAM`;
    lines.push(`    Pilote ${text(adapter.driver)} · ${memory}`);
  }
  return lines.join("\n");
}

export function diagnosticFailure(reason) {
  return `Diagnostic indisponible : ${reason}`;
}

// The facts the score was made without, each with its reason.
export function unreadFacts(dashboard) {
  return list(record(dashboard).unread_facts)
    .map(record)
    .map((fact) => ({ fact: text(fact.fact), reason: text(fact.reason) }));
}

function unreadReason(facts, name) {
  return facts.find((fact) => fact.fact === name)?.reason ?? null;
}

// `services` is { count } or { failure }: a count that could not be had is
// told with its reason rather than as a made-up 0. No disk health is checked,
// so none is told.
export function diagnosticText(dashboard, services) {
  const stats = record(dashboard);
  const facts = unreadFacts(dashboard);
  const gigabytes = (megabytes) => fixed(count(megabytes) / 1024, 1);
  const memoryFailure = unreadReason(facts, "mémoire");
  const lines = ["Diagnostic santé système :", `  Score : ${count(stats.score)}/100`];
  for (const fact of facts) lines.push(`    ${unreadSentence(fact)}`);
  lines.push(
    memoryFailure === null
      ? `  Mémoire : ${gigabytes(stats.used_mem_mb)} / ${gigabytes(stats.total_mem_mb)} Go (${count(stats.mem_percent)}%)`
      : `  Mémoire : ${memoryFailure}`,
    `  Règles actives : ${count(stats.rules_count)}`,
    `  Services en cours : ${"failure" in services ? services.failure : count(services.count)}`,
  );
  return lines.join("\n");
}

export const INTEGRITY_PENDING = "Vérification de l'intégrité du système en cours…";

// An `integrity_progress` payload: packages checked of all, files found to
// differ so far; null for a payload that is none.
export function readIntegrityProgress(payload) {
  const progress = record(payload);
  if (!("checked" in progress) || !("total" in progress)) return null;
  return { checked: count(progress.checked), total: count(progress.total), differing: count(progress.differing) };
}

export function integrityPercent(progress) {
  if (progress === null || progress.total === 0) return 0;
  return Math.min(100, Math.floor((progress.checked * 100) / progress.total));
}

// What the check has done so far, under the line that says it runs.
export function integrityPendingText(progress) {
  if (progress === null) return `${INTEGRITY_PENDING}\nLecture de la liste des paquets installés…`;
  const differing =
    progress.differing === 0
      ? "Aucun fichier ne diffère de son paquet pour l’instant."
      : `${counted(progress.differing, "fichier diffère", "fichiers diffèrent")} de ${plural(progress.differing, "son", "leur")} paquet pour l’instant.`;
  return [
    INTEGRITY_PENDING,
    `${counted(progress.checked, "paquet vérifié", "paquets vérifiés")} sur ${frInteger(progress.total)}`,
    differing,
  ].join("\n");
}

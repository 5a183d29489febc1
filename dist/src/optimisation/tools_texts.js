// The texts of the advanced tools' modal.

import { fixed, frInteger } from "../format.js";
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

// The texts of the advanced tools' modal.

import { fixed } from "../format.js";
import { count, list, record, text } from "../common/records.js";

export function videoMemory(megabytes) {
  const value = count(megabytes);
  return value >= 1024 ? `${fixed(value / 1024, 1)} Go` : `${value} Mo`;
}

export function gpuText(answer) {
  const adapters = list(answer).map(record);
  if (adapters.length === 0) return "Aucune carte graphique détectée.";
  const lines = ["Carte(s) graphique(s) détectée(s) :"];
  for (const adapter of adapters) {
    lines.push(`  • ${text(adapter.name)}`);
    const memory = adapter.vram_mb === null ? "mémoire vidéo non communiquée par le pilote" : `${videoMemory(adapter.vram_mb)} VRAM`;
    lines.push(`    Pilote ${text(adapter.driver)} · ${memory}`);
  }
  return lines.join("\n");
}

// `services` is null when the count could not be had: the line says so
// rather than showing a made-up 0. No disk health is checked, so none is told.
export function diagnosticText(dashboard, services) {
  const stats = record(dashboard);
  const gigabytes = (megabytes) => fixed(count(megabytes) / 1024, 1);
  return [
    "Diagnostic santé système :",
    `  Score : ${count(stats.score)}/100`,
    `  Mémoire : ${gigabytes(stats.used_mem_mb)} / ${gigabytes(stats.total_mem_mb)} Go (${count(stats.mem_percent)}%)`,
    `  Signatures actives : ${count(stats.rules_count)}`,
    `  Services en cours : ${services === null ? "indisponible" : count(services)}`,
  ].join("\n");
}

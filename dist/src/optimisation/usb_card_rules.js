// Pure rules of the USB write-protection card.

import { counted, gigabytes } from "../format.js";

export function sizeLabel(totalGb) {
  return gigabytes(totalGb);
}

export function stateChip(drive) {
  if (drive.protect_pending) return { label: "À rebrancher", tone: "pending" };
  if (drive.write_protected) return { label: "Protégée", tone: "protected" };
  return { label: "Modifiable", tone: "writable" };
}

export function shortMount(mount) {
  const text = String(mount ?? "");
  const trimmed = text.replace(/[\\/]+$/, "");
  return trimmed === "" && text.startsWith("/") ? "/" : trimmed;
}

// Drives are ticked and sent by their key: two mounts may read the same.
export function selectedDrives(drives, selection) {
  return (drives ?? []).filter((drive) => selection.includes(drive.key));
}

// The keys of the ticked drives whose state differs from the wanted one, in
// list order.
export function mountsToChange(drives, selection, enable) {
  return selectedDrives(drives, selection)
    .filter((drive) => Boolean(drive.write_protected) !== enable)
    .map((drive) => drive.key);
}

export function keepListed(selection, drives) {
  const listed = new Set((drives ?? []).map((drive) => drive.key));
  return selection.filter((key) => listed.has(key));
}

export function outcomeLine(item) {
  if (item.ok && item.pending) return { glyph: "⚠️ ", tone: "pending" };
  if (item.ok) return { glyph: "✅ ", tone: "ok" };
  return { glyph: "⛔ ", tone: "failed" };
}

export function selectionText(count) {
  return count > 0 ? counted(count, "sélectionnée", "sélectionnées") : "Sélectionnez une ou plusieurs clés.";
}

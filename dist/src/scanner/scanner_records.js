// What the scanner page keeps of the answers, and the records it builds itself
// when a call fails.

import { frInteger } from "../format.js";
import { textOf } from "../text.js";

const VERDICT_COLOURS = {
  Malveillant: "#F43F5E",
  Suspect: "#F59E0B",
  Propre: "#10B981",
  Erreur: "#8595B3",
};

const SEVERITY_COLOURS = {
  high: "#F43F5E",
  medium: "#F59E0B",
  test: "#22D3EE",
  low: "#8595B3",
};

const OTHER_COLOUR = "#8595B3";

function colourFrom(table, text) {
  return Object.hasOwn(table, text) ? table[text] : OTHER_COLOUR;
}

export function verdictColour(verdict) {
  return colourFrom(VERDICT_COLOURS, verdict);
}

export function severityColour(severity) {
  return colourFrom(SEVERITY_COLOURS, severity);
}

function count(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

function list(value) {
  return Array.isArray(value) ? value : [];
}

function record(value) {
  return value !== null && typeof value === "object" ? value : {};
}

function error(value) {
  return value === null || value === undefined || value === "" ? null : textOf(value);
}

// The folders left out by design, by name, largest count first.
function skippedFolders(value) {
  return Object.entries(record(value))
    .map(([name, folders]) => ({ name, count: count(folders) }))
    .filter((folder) => folder.count > 0)
    .sort((a, b) => b.count - a.count || a.name.localeCompare(b.name));
}

export function readScanSummary(answer) {
  const summary = record(answer);
  return {
    files_scanned: count(summary.files_scanned),
    threats_found: count(summary.threats_found),
    duration_ms: count(summary.duration_ms),
    results: list(summary.results).map((result) => ({
      path: textOf(record(result).path),
      detections: list(record(result).detections).map((detection) => ({
        rule: textOf(record(detection).rule),
        family: textOf(record(detection).family),
        severity: textOf(record(detection).severity),
        description: textOf(record(detection).description),
      })),
      quarantined: record(result).quarantined === true,
      // Why the scan left it in place on purpose (an installed package's own file).
      left_in_place: textOf(record(result).left_in_place),
    })),
    error: error(summary.error),
    skipped_folders: skippedFolders(summary.skipped_folders),
    files_over_cap: count(summary.files_over_cap),
    unreadable_files: count(summary.unreadable_files),
    // Archive and e-mail members that could not be read, once archives are
    // opened; absent before. The reason names where the first one lies and why.
    unscanned_members: count(summary.unscanned_members),
    unscanned_reason: textOf(summary.unscanned_reason),
  };
}

export function failedScan(errorText) {
  return {
    files_scanned: 0,
    threats_found: 0,
    duration_ms: 0,
    results: [],
    error: errorText,
    skipped_folders: [],
    files_over_cap: 0,
    unreadable_files: 0,
    unscanned_members: 0,
    unscanned_reason: "",
  };
}

// "3 dossiers", "1 fichier": a count and its noun, with the plural.
function counted(number, noun) {
  return `${frInteger(number)} ${noun}${number > 1 ? "s" : ""}`;
}

function plural(number) {
  return number > 1 ? "s" : "";
}

// What the scan did not read, one sentence each; empty for a complete scan.
export function unreadLines(summary) {
  const lines = [];
  const skipped = summary.skipped_folders;
  if (skipped.length > 0) {
    const total = skipped.reduce((sum, folder) => sum + folder.count, 0);
    const kinds = skipped.map((folder) => `${folder.name} (${folder.count})`).join(", ");
    lines.push(`📁 ${counted(total, "dossier")} ignoré${plural(total)} par conception : ${kinds}`);
  }
  if (summary.files_over_cap > 0) {
    const files = summary.files_over_cap;
    lines.push(
      `📄 ${counted(files, "fichier")} de plus de 64 Mo lu${plural(files)} en partie : seuls les 64 premiers Mo sont analysés`,
    );
  }
  if (summary.unreadable_files > 0) {
    const files = summary.unreadable_files;
    lines.push(`🚫 ${counted(files, "fichier")} illisible${plural(files)} (accès refusé ou fichier disparu)`);
  }
  if (summary.unscanned_members > 0) {
    const members = summary.unscanned_members;
    const line = `🗜️ ${counted(members, "élément")} d’archive ou de courriel non analysé${plural(members)} (chiffré${plural(members)}, endommagé${plural(members)} ou au-delà des limites d’analyse)`;
    const reason = summary.unscanned_reason;
    lines.push(reason === "" ? line : `${line} — ${members > 1 ? "premier : " : ""}${reason}`);
  }
  return lines;
}

export function quarantinedCount(summary) {
  return summary.results.filter((result) => result.quarantined).length;
}

export function readDrives(answer) {
  return list(answer).map((drive) => ({
    mount: textOf(record(drive).mount),
    name: textOf(record(drive).name),
    total_gb: count(record(drive).total_gb),
    free_gb: count(record(drive).free_gb),
    write_protected: record(drive).write_protected === true,
    protect_pending: record(drive).protect_pending === true,
    key: textOf(record(drive).key),
  }));
}

export function readDriveScan(answer) {
  const report = record(answer);
  return {
    mount: textOf(report.mount),
    files_scanned: count(report.files_scanned),
    threats_found: count(report.threats_found),
    quarantined: count(report.quarantined),
    duration_ms: count(report.duration_ms),
    error: error(report.error),
    unscanned_members: count(report.unscanned_members),
    unscanned_reason: textOf(report.unscanned_reason),
  };
}

export function failedDriveScan(mount, errorText) {
  return {
    mount,
    files_scanned: 0,
    threats_found: 0,
    quarantined: 0,
    duration_ms: 0,
    error: errorText,
    unscanned_members: 0,
    unscanned_reason: "",
  };
}

// An empty text or a scheme without its address tells the user nothing.
function isIndicator(text) {
  return text.trim() !== "" && !/^[a-z][a-z0-9+.-]*:\/*$/i.test(text.trim());
}

const EXECUTABLE_KINDS = ["ELF", "script", "PE"];

export function readSandboxReport(answer) {
  const report = record(answer);
  const kind = textOf(report.executable_kind);
  return {
    file_name: textOf(report.file_name),
    size_bytes: count(report.size_bytes),
    entropy: count(report.entropy),
    // A program of this host or a Windows one.
    is_pe: report.is_pe === true,
    executable_kind: EXECUTABLE_KINDS.includes(kind) ? kind : "",
    detections: list(report.detections).map(textOf),
    iocs: list(report.iocs).map(textOf).filter(isIndicator),
    verdict: textOf(report.verdict),
    error: error(report.error),
  };
}

// What runs the file, in words: "🧱 Exécutable ELF", or "📄 Non-exécutable".
export function executableText(report) {
  if (report.executable_kind === "ELF") return "🧱 Exécutable ELF";
  if (report.executable_kind === "script") return "🧱 Exécutable (script #!)";
  if (report.executable_kind === "PE") return "🧱 Exécutable PE";
  return report.is_pe ? "🧱 Exécutable" : "📄 Non-exécutable";
}

export function failedSandbox(fileName, errorText) {
  return {
    file_name: fileName,
    size_bytes: 0,
    entropy: 0,
    is_pe: false,
    executable_kind: "",
    detections: [],
    iocs: [],
    verdict: "Erreur",
    error: errorText,
  };
}

// The first outcome of a protection change, or null when the answer has none.
export function readProtectItem(answer) {
  const first = list(answer)[0];
  if (first === undefined) return null;
  const item = record(first);
  return { ok: item.ok === true, pending: item.pending === true, message: textOf(item.message) };
}

// What the scanner page keeps of the answers, and the records it builds itself
// when a call fails.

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
    })),
    error: error(summary.error),
    unscanned_members: count(summary.unscanned_members),
  };
}

export function failedScan(errorText) {
  return { files_scanned: 0, threats_found: 0, duration_ms: 0, results: [], error: errorText, unscanned_members: 0 };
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
  };
}

export function readSandboxReport(answer) {
  const report = record(answer);
  return {
    file_name: textOf(report.file_name),
    size_bytes: count(report.size_bytes),
    entropy: count(report.entropy),
    is_pe: report.is_pe === true,
    detections: list(report.detections).map(textOf),
    iocs: list(report.iocs).map(textOf),
    verdict: textOf(report.verdict),
    error: error(report.error),
  };
}

export function failedSandbox(fileName, errorText) {
  return {
    file_name: fileName,
    size_bytes: 0,
    entropy: 0,
    is_pe: false,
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

// Quick, full, file and folder scans started from the scanner page. Only the
// latest request counts: an older answer, and its sound, are dropped.

import { useRef, useState } from "preact/hooks";
import { failureText, invoke, openDialog } from "../bridge.js";
import { playSound } from "../sound.js";
import { failedScan, readScanSummary } from "./scanner_records.js";

const FILE_DIALOG = { title: "Choisir un fichier à analyser", directory: false, multiple: false };
const FOLDER_DIALOG = { title: "Choisir un dossier à analyser", directory: true, multiple: false };

function summarySound(summary) {
  if (summary.error !== null) return ["error", 0.5];
  if (summary.threats_found > 0) return ["threat_detected", 0.6];
  return ["scan_complete", 0.5];
}

export function usePageScan({ mounted, clearProgress }) {
  const [scanning, setScanning] = useState(false);
  const [result, setResult] = useState(null);
  const latest = useRef(0);

  const scan = async (command, args = {}) => {
    const request = ++latest.current;
    setScanning(true);
    setResult(null);
    clearProgress();
    let summary;
    let sound;
    try {
      summary = readScanSummary(await invoke(command, args));
      sound = summarySound(summary);
    } catch (failure) {
      summary = failedScan(failureText(failure));
      sound = ["error", 0.5];
    }
    if (!mounted.current || request !== latest.current) return;
    setResult(summary);
    playSound(...sound);
    setScanning(false);
    clearProgress();
  };

  const scanChosen = async (dialog) => {
    let chosen;
    try {
      chosen = await openDialog(dialog);
    } catch {
      return;
    }
    if (!mounted.current || typeof chosen !== "string" || chosen === "") return;
    scan("scan_path", { path: chosen });
  };

  return {
    scanning,
    result,
    quick: () => scan("scan_quick"),
    full: () => scan("scan_full"),
    path: (path) => scan("scan_path", { path }),
    file: () => scanChosen(FILE_DIALOG),
    folder: () => scanChosen(FOLDER_DIALOG),
  };
}

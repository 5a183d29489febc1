// The removable drives of the scanner page: list, write protection, restore of
// hidden files and drive scans.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useNativeEvent } from "../native_event.js";
import { playSound } from "../sound.js";
import { textOf } from "../text.js";
import {
  failedDriveScan,
  readDriveScan,
  readDrives,
  readProtectItem,
} from "./scanner_records.js";

// How the native side begins the answer of a restore that missed folders.
const PARTIAL_RESTORE = "Restauration partielle";

const QUARANTINE_WARNING =
  "⚠️ Tout fichier infecté détecté est déjà isolé en quarantaine (ne le restaurez pas).";

function protectionOutcome(item) {
  // An answer without any outcome confirms nothing: no line, the error sound.
  if (item === null) return [null, "error"];
  if (!item.ok) return [`⛔ ${item.message}`, "error"];
  return [item.pending ? `⚠️ ${item.message}` : `✅ ${item.message}`, "success"];
}

export function useDrives({ mounted, clearProgress }) {
  const [drives, setDrives] = useState([]);
  // The listing's own failure text; the list is then unknown, not empty.
  const [listFailure, setListFailure] = useState(null);
  const [status, setStatus] = useState(null);
  const [switching, setSwitching] = useState(null);
  const [scanning, setScanning] = useState(null);
  const [scanResult, setScanResult] = useState(null);

  // A failed listing shows its reason in place of the drives, whatever
  // asked for it: an empty list would say that no drive is plugged in.
  const reload = () =>
    invoke("list_usb").then(
      (answer) => {
        if (!mounted.current) return;
        setDrives(readDrives(answer));
        setListFailure(null);
      },
      (failure) => {
        if (!mounted.current) return;
        setDrives([]);
        setListFailure(failureText(failure));
      },
    );

  useNativeEvent("usb_changed", reload);
  useEffect(() => {
    reload();
  }, []);

  const switchProtection = async (drive) => {
    const enable = !drive.write_protected;
    setSwitching(drive.key);
    setStatus(
      enable
        ? `Protection de ${drive.mount} en écriture…`
        : `Retrait de la protection de ${drive.mount}…`,
    );
    let outcome;
    try {
      const answer = await invoke("usb_write_protect", { mounts: [drive.key], enable });
      outcome = protectionOutcome(readProtectItem(answer));
    } catch (failure) {
      outcome = [`⛔ ${failureText(failure)}`, "error"];
    }
    if (!mounted.current) return;
    setStatus(outcome[0]);
    playSound(outcome[1], 0.45);
    setSwitching(null);
    reload();
  };

  const restore = async (drive) => {
    setStatus(`Restauration de ${drive.mount}…`);
    try {
      const answer = textOf(await invoke("usb_restore", { mount: drive.key }));
      if (!mounted.current) return;
      // A restore that could not read every folder still needs the user.
      const partial = answer.startsWith(PARTIAL_RESTORE);
      setStatus(`${partial ? "⚠️" : "✅"} ${drive.mount} — ${answer} ${QUARANTINE_WARNING}`);
      playSound(partial ? "warning" : "success", 0.5);
    } catch (failure) {
      if (!mounted.current) return;
      setStatus(`⛔ ${failureText(failure)}`);
      playSound("error", 0.45);
    }
  };

  const scan = async (drive) => {
    setScanning(drive.key);
    setScanResult(null);
    clearProgress();
    let report;
    let sound;
    try {
      report = readDriveScan(await invoke("scan_usb", { mount: drive.key }));
      sound = [report.threats_found > 0 ? "threat_detected" : "scan_complete", 0.55];
    } catch (failure) {
      report = failedDriveScan(drive.mount, failureText(failure));
      sound = ["error", 0.5];
    }
    if (!mounted.current) return;
    setScanResult(report);
    playSound(...sound);
    setScanning(null);
    clearProgress();
  };

  return {
    drives,
    listFailure,
    status,
    switching,
    scanning,
    scanResult,
    refresh: reload,
    switchProtection,
    restore,
    scan,
  };
}

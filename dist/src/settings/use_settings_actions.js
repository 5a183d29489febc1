// The two action buttons of the page: clearing the quarantine after a
// confirmation, and exporting the logs to a file chosen in the save dialog.
// Each shows its outcome on its row and plays its sound.

import { useState } from "preact/hooks";
import { failureText, invoke, saveDialog } from "../bridge.js";
import { frInteger } from "../format.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";

const EXPORT_DIALOG = { title: "Exporter les journaux", defaultPath: "talvo-journaux.txt" };

export function clearedText(count) {
  if (count === 0) return "La quarantaine était déjà vide.";
  if (count === 1) return "1 fichier supprimé de la quarantaine.";
  return `${frInteger(count)} fichiers supprimés de la quarantaine.`;
}

function useOutcome() {
  const mounted = useMounted();
  const [status, setStatus] = useState(null);
  const succeed = (text) => {
    playSound("success", 0.4);
    if (mounted.current) setStatus(`✅ ${text}`);
  };
  const fail = (failure) => {
    playSound("error", 0.4);
    if (mounted.current) setStatus(`⛔ ${failureText(failure)}`);
  };
  return { status, setStatus, succeed, fail };
}

export function useQuarantineClear() {
  const outcome = useOutcome();
  const [asking, setAsking] = useState(false);
  const ask = () => {
    playSound("warning", 0.4);
    outcome.setStatus(null);
    setAsking(true);
  };
  const confirm = async () => {
    setAsking(false);
    try {
      outcome.succeed(clearedText(Number(await invoke("quarantine_clear"))));
    } catch (failure) {
      outcome.fail(failure);
    }
  };
  return { asking, status: outcome.status, ask, cancel: () => setAsking(false), confirm };
}

export function useLogExport() {
  const outcome = useOutcome();
  const exportLogs = async () => {
    outcome.setStatus(null);
    let path;
    try {
      path = await saveDialog(EXPORT_DIALOG);
    } catch (failure) {
      outcome.fail(failure);
      return;
    }
    if (typeof path !== "string" || path === "") return;
    try {
      outcome.succeed(`Journaux enregistrés : ${await invoke("export_logs", { path })}`);
    } catch (failure) {
      outcome.fail(failure);
    }
  };
  return { status: outcome.status, exportLogs };
}

// The sandbox: a static analysis of one file, reported without quarantine.

import { useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { playSound } from "../sound.js";
import { failedSandbox, readSandboxReport } from "./scanner_records.js";

function verdictSound(verdict) {
  if (verdict === "Malveillant") return "threat_detected";
  if (verdict === "Suspect") return "warning";
  return "scan_complete";
}

export function useSandbox({ mounted }) {
  const [path, setPath] = useState("");
  const [busy, setBusy] = useState(false);
  const [report, setReport] = useState(null);

  const analyse = async () => {
    if (busy || path.trim() === "") return;
    const typed = path;
    setBusy(true);
    setReport(null);
    let answer;
    let sound;
    try {
      answer = readSandboxReport(await invoke("sandbox_analyze", { path: typed }));
      sound = [verdictSound(answer.verdict), 0.55];
    } catch (failure) {
      answer = failedSandbox(typed, failureText(failure));
      sound = ["error", 0.5];
    }
    if (!mounted.current) return;
    setReport(answer);
    playSound(...sound);
    setBusy(false);
  };

  return { path, setPath, busy, report, analyse };
}

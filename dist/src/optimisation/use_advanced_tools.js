// The three advanced tools and the text of their modal. The latest answer
// wins while the modal is open; an answer to a request made before the user
// closed the modal is dropped, so it never opens the modal again. A tool
// cannot be started again while its answer is awaited, and the integrity
// check tells how far it has come as dpkg answers.

import { useRef, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted, useNativeEvent } from "../native_event.js";
import { playSound } from "../sound.js";
import { textOf } from "../text.js";
import {
  diagnosticFailure,
  diagnosticText,
  gpuText,
  integrityPendingText,
  integrityPercent,
  readIntegrityProgress,
} from "./tools_texts.js";

// Each failure is told with its own reason where its figure would be.
async function diagnostic() {
  let dashboard;
  try {
    dashboard = await invoke("get_dashboard");
  } catch (failure) {
    return diagnosticFailure(failureText(failure));
  }
  let services;
  try {
    services = { count: await invoke("running_services") };
  } catch (failure) {
    services = { failure: failureText(failure) };
  }
  return diagnosticText(dashboard, services);
}

async function gpu() {
  try {
    return gpuText(await invoke("gpu_info"));
  } catch (failure) {
    return `GPU indisponible : ${failureText(failure)}`;
  }
}

async function repair() {
  try {
    const answer = await invoke("system_repair", { kind: "dism" });
    return `Vérification des paquets (dpkg --verify) :\n${textOf(answer)}`;
  } catch (failure) {
    return `⛔ ${failureText(failure)}`;
  }
}

// The tools whose answers are awaited, by key; a key that is there cannot start again.
function useBusyTools() {
  const busy = useRef(new Set());
  const [shown, setShown] = useState(() => new Set());
  const mark = (key, on) => {
    if (on) busy.current.add(key);
    else busy.current.delete(key);
    setShown(new Set(busy.current));
  };
  return { isBusy: (key) => busy.current.has(key), mark, shown };
}

export function useAdvancedTools() {
  const mounted = useMounted();
  const [content, setContent] = useState(null);
  // How far the integrity check has come while it runs.
  const [integrity, setIntegrity] = useState(null);
  const requests = useRef(0);
  const closedAt = useRef(0);
  // The button of the latest tool started: the modal gives the focus back to it.
  const opener = useRef(null);
  const repairRequest = useRef(null);
  const tools = useBusyTools();

  // The modal shows the check's progress while the check is its latest request.
  const showsRepair = () =>
    repairRequest.current !== null &&
    repairRequest.current === requests.current &&
    repairRequest.current > closedAt.current;

  useNativeEvent("integrity_progress", (payload) => {
    if (repairRequest.current === null) return;
    const progress = readIntegrityProgress(payload);
    if (progress === null) return;
    setIntegrity(progress);
    if (showsRepair()) setContent(integrityPendingText(progress));
  });

  const run = async (key, work, pending = null) => {
    if (tools.isBusy(key)) return;
    opener.current = document.activeElement;
    tools.mark(key, true);
    const request = ++requests.current;
    if (key === "repair") repairRequest.current = request;
    if (pending !== null) setContent(pending);
    const answer = await work();
    if (!mounted.current) return;
    tools.mark(key, false);
    if (key === "repair") {
      repairRequest.current = null;
      setIntegrity(null);
    }
    if (request > closedAt.current) setContent(answer);
  };

  const repairing = tools.shown.has("repair");
  return {
    content,
    // The bar above the text while the check runs and is shown.
    progress: repairing && showsRepair() ? integrityPercent(integrity) : null,
    busy: tools.shown,
    opener: opener.current,
    integrityPercent: repairing ? integrityPercent(integrity) : null,
    close: () => {
      closedAt.current = requests.current;
      setContent(null);
    },
    gpu: () => {
      if (tools.isBusy("gpu")) return;
      playSound("success", 0.5);
      run("gpu", gpu);
    },
    repair: () => {
      if (tools.isBusy("repair")) return;
      playSound("warning", 0.45);
      run("repair", repair, integrityPendingText(null));
    },
    diagnostic: () => {
      if (tools.isBusy("diagnostic")) return;
      playSound("success", 0.5);
      run("diagnostic", diagnostic);
    },
  };
}

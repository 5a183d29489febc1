// The three advanced tools and the text of their modal. The latest answer
// wins while the modal is open; an answer to a request made before the user
// closed the modal is dropped, so it never opens the modal again.

import { useRef, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { textOf } from "../text.js";
import { diagnosticFailure, diagnosticText, gpuText } from "./tools_texts.js";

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

export function useAdvancedTools() {
  const mounted = useMounted();
  const [content, setContent] = useState(null);
  const requests = useRef(0);
  const closedAt = useRef(0);

  const run = async (work, pending = null) => {
    const request = ++requests.current;
    if (pending !== null) setContent(pending);
    const answer = await work();
    if (mounted.current && request > closedAt.current) setContent(answer);
  };

  return {
    content,
    close: () => {
      closedAt.current = requests.current;
      setContent(null);
    },
    gpu: () => {
      playSound("success", 0.5);
      run(gpu);
    },
    repair: () => {
      playSound("warning", 0.45);
      run(repair, "Vérification de l'intégrité du système en cours…");
    },
    diagnostic: () => {
      playSound("success", 0.5);
      run(diagnostic);
    },
  };
}

// The protection page's update check: its sound follows the answered status,
// and only a failed call says that the server cannot be reached.

import { useState } from "preact/hooks";
import { invoke } from "../bridge.js";
import { text } from "../common/records.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";

export const UNREACHABLE = "Serveur de mise à jour injoignable.";

export function useUpdateCheck() {
  const mounted = useMounted();
  const [checking, setChecking] = useState(false);
  const [message, setMessage] = useState(null);

  const check = async () => {
    setChecking(true);
    setMessage(null);
    let next;
    try {
      const answer = (await invoke("check_updates")) ?? {};
      playSound(answer.status === "update_available" ? "notification" : "success", 0.5);
      next = text(answer.message);
    } catch {
      playSound("error", 0.4);
      next = UNREACHABLE;
    }
    if (!mounted.current) return;
    setMessage(next);
    setChecking(false);
  };

  return { checking, message, check };
}

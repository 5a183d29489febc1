// The settings page's update check: once silently at mount, and with sounds
// from its button. A failed call leaves the offered version as it was.

import { useEffect, useState } from "preact/hooks";
import { invoke } from "../bridge.js";
import { text } from "../common/records.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";

const UNREACHABLE = "Serveur de mise à jour injoignable.";

export function useVersionCheck() {
  const mounted = useMounted();
  const [checking, setChecking] = useState(true);
  // None until the first check answers: the row then tells the interval only.
  const [message, setMessage] = useState(null);
  const [available, setAvailable] = useState(null);

  const check = async (loud) => {
    setChecking(true);
    let answer;
    try {
      answer = (await invoke("check_updates")) ?? {};
    } catch {
      if (loud) playSound("error", 0.4);
      if (!mounted.current) return;
      setMessage(UNREACHABLE);
      setChecking(false);
      return;
    }
    const found = answer.available === true;
    if (loud) playSound(found ? "notification" : "success", 0.5);
    if (!mounted.current) return;
    setMessage(text(answer.message));
    setAvailable(found ? text(answer.latest_version) : null);
    setChecking(false);
  };

  useEffect(() => {
    check(false);
  }, []);

  return { checking, message, available, check: () => check(true) };
}

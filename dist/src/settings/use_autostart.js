// Start with Windows as the native side reports it: unknown until
// get_autostart answers; a change that fails is said, and the switch keeps the
// last state the native side gave.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";

export function useAutostart() {
  const mounted = useMounted();
  const [state, setState] = useState({ phase: "loading", on: null, problem: null });

  useEffect(() => {
    invoke("get_autostart").then(
      (answer) => mounted.current && setState({ phase: "ready", on: answer === true, problem: null }),
      (failure) =>
        mounted.current &&
        setState({ phase: "failed", on: null, problem: `État inconnu : ${failureText(failure)}` }),
    );
  }, []);

  const toggle = async () => {
    const wanted = state.on !== true;
    try {
      const on = (await invoke("set_autostart", { enable: wanted })) === true;
      if (!mounted.current) return;
      setState({ phase: "ready", on, problem: null });
      playSound(on ? "success" : "warning", 0.4);
    } catch (failure) {
      if (mounted.current) setState((current) => ({ ...current, problem: `⛔ ${failureText(failure)}` }));
    }
  };

  return [state, toggle];
}

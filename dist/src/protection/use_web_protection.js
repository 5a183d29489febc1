// The "Protection Web" module: the hosts-file protection as web_status and
// web_set answer it. Until web_status answers its state is not known. The
// switch's outcome is told in its own card, worded by the wanted state.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { readWeb } from "./protection_records.js";

export function useWebProtection() {
  const mounted = useMounted();
  // null: not answered yet or not readable; else the answered flag.
  const [web, setWeb] = useState({ phase: "loading", enabled: null, outcome: null });

  useEffect(() => {
    invoke("web_status").then(
      (answer) => mounted.current && setWeb({ phase: "ready", enabled: readWeb(answer), outcome: null }),
      (error) =>
        mounted.current && setWeb({ phase: "failed", enabled: null, error: failureText(error), outcome: null }),
    );
  }, []);

  const toggle = async () => {
    const wanted = web.enabled !== true;
    playSound(wanted ? "success" : "warning", 0.4);
    try {
      const enabled = readWeb(await invoke("web_set", { enable: wanted }));
      if (!mounted.current) return;
      const outcome = wanted
        ? "✅ Protection Web activée (domaines malveillants bloqués)."
        : "Protection Web désactivée.";
      setWeb({ phase: "ready", enabled, outcome });
    } catch (error) {
      if (mounted.current) setWeb((current) => ({ ...current, outcome: `⛔ ${failureText(error)}` }));
    }
  };

  return [web, toggle];
}

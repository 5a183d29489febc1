// The "Protection Web" module: the hosts-file protection as web_status and
// web_set answer it. Until web_status answers its state is not known.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { readWeb } from "./protection_records.js";

export function useWebProtection(setBanner) {
  const mounted = useMounted();
  // null: not answered yet or not readable; else the answered flag.
  const [web, setWeb] = useState({ phase: "loading", enabled: null });

  useEffect(() => {
    invoke("web_status").then(
      (answer) => mounted.current && setWeb({ phase: "ready", enabled: readWeb(answer) }),
      (error) => mounted.current && setWeb({ phase: "failed", enabled: null, error: failureText(error) }),
    );
  }, []);

  const toggle = async () => {
    const wanted = web.enabled !== true;
    playSound(wanted ? "success" : "warning", 0.4);
    try {
      const enabled = readWeb(await invoke("web_set", { enable: wanted }));
      if (!mounted.current) return;
      setWeb({ phase: "ready", enabled });
      setBanner(
        wanted ? "✅ Protection Web activée (domaines malveillants bloqués)." : "Protection Web désactivée.",
      );
    } catch (error) {
      if (mounted.current) setBanner(`⛔ ${failureText(error)}`);
    }
  };

  return [web, toggle];
}

// The firewall as firewall_status and firewall_set answer it. The switch's
// outcome, told in the firewall's own panel, follows the wanted state; the
// switch follows the answer.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { readFirewall } from "./protection_records.js";

export function useFirewall() {
  const mounted = useMounted();
  const [firewall, setFirewall] = useState({ phase: "loading", status: null, outcome: null });

  useEffect(() => {
    invoke("firewall_status").then(
      (answer) => mounted.current && setFirewall({ phase: "ready", status: readFirewall(answer), outcome: null }),
      (error) =>
        mounted.current && setFirewall({ phase: "failed", status: null, error: failureText(error), outcome: null }),
    );
  }, []);

  const toggle = async () => {
    const wanted = firewall.status?.all_on !== true;
    playSound(wanted ? "success" : "warning", 0.45);
    try {
      const status = readFirewall(await invoke("firewall_set", { enable: wanted }));
      if (!mounted.current) return;
      setFirewall({ phase: "ready", status, outcome: wanted ? "✅ Pare-feu activé." : "Pare-feu désactivé." });
    } catch (error) {
      if (mounted.current) setFirewall((current) => ({ ...current, outcome: `⛔ ${failureText(error)}` }));
    }
  };

  return [firewall, toggle];
}

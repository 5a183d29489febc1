// The firewall profiles as firewall_status and firewall_set answer them. The
// banner follows the wanted state, the switch the answer.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { readFirewall } from "./protection_records.js";

export function useFirewall(setBanner) {
  const mounted = useMounted();
  const [firewall, setFirewall] = useState({ phase: "loading", status: null });

  useEffect(() => {
    invoke("firewall_status").then(
      (answer) => mounted.current && setFirewall({ phase: "ready", status: readFirewall(answer) }),
      (error) => mounted.current && setFirewall({ phase: "failed", status: null, error: failureText(error) }),
    );
  }, []);

  const toggle = async () => {
    const wanted = firewall.status?.all_on !== true;
    playSound(wanted ? "success" : "warning", 0.45);
    try {
      const status = readFirewall(await invoke("firewall_set", { enable: wanted }));
      if (!mounted.current) return;
      setFirewall({ phase: "ready", status });
      setBanner(wanted ? "✅ Pare-feu activé." : "Pare-feu désactivé.");
    } catch (error) {
      if (mounted.current) setBanner(`⛔ ${failureText(error)}`);
    }
  };

  return [firewall, toggle];
}

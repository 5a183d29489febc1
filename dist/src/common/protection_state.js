// The state of real-time protection for the sidebar's footer: "loading" until
// it is first known, then "active", "inactive" or "unknown" (the call failed
// or did not say). The footer asks realtime_status when it is drawn, when the
// window is shown again and every 30 s while it is shown; any page that reads
// or changes real-time protection tells it at once through
// publishRealtimeStatus.

import { useEffect, useState } from "preact/hooks";
import { invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";

export const PROTECTION_POLL_MS = 30000;

const listeners = new Set();

function stateOf(answer) {
  const active = answer !== null && typeof answer === "object" ? answer.active : undefined;
  if (active === true) return "active";
  if (active === false) return "inactive";
  return "unknown";
}

// A RealtimeStatus answer some page received.
export function publishRealtimeStatus(answer) {
  const state = stateOf(answer);
  for (const listener of listeners) listener(state);
}

export function useProtectionState(visible) {
  const mounted = useMounted();
  const [state, setState] = useState("loading");

  useEffect(() => {
    const take = (next) => mounted.current && setState(next);
    listeners.add(take);
    return () => listeners.delete(take);
  }, []);

  useEffect(() => {
    if (!visible) return undefined;
    const ask = () =>
      invoke("realtime_status").then(
        (answer) => mounted.current && setState(stateOf(answer)),
        () => mounted.current && setState("unknown"),
      );
    ask();
    const timer = setInterval(ask, PROTECTION_POLL_MS);
    return () => clearInterval(timer);
  }, [visible]);
  return state;
}

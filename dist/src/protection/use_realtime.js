// Real-time protection as the native side reports it. The state is "loading"
// until realtime_status answers; a start or stop that fails keeps its failure
// text and reads the real state again instead of showing the wanted one.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { publishRealtimeStatus } from "../common/protection_state.js";
import { playSound } from "../sound.js";
import { readRealtime, realtimeState } from "./protection_records.js";

const LOADING = { phase: "loading", failure: null };

export function useRealtime() {
  const mounted = useMounted();
  const [load, setLoad] = useState(LOADING);

  const apply = (change) => {
    if (mounted.current) setLoad((current) => ({ ...current, ...change }));
  };

  // Every answer also reaches the sidebar's footer.
  const answered = (answer) => {
    publishRealtimeStatus(answer);
    return readRealtime(answer);
  };

  const read = async (failure) => {
    try {
      apply({ phase: "ready", status: answered(await invoke("realtime_status")), failure });
    } catch (error) {
      apply({ phase: "failed", error: failureText(error), failure });
    }
  };

  useEffect(() => {
    read(null);
  }, []);

  // The wanted state is the opposite of the one shown; an unknown state is
  // taken as off.
  const toggle = async (volume) => {
    const wanted = realtimeState(load) !== "active";
    playSound(wanted ? "success" : "warning", volume);
    try {
      const answer = wanted ? await invoke("realtime_start", {}) : await invoke("realtime_stop");
      apply({ phase: "ready", status: answered(answer), failure: null });
    } catch (error) {
      await read(`⛔ ${failureText(error)}`);
    }
  };

  return [load, toggle];
}

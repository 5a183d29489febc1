// One page command read at mount and again on request. The state is
// "loading" until the first answer, then "ready" with the read answer or
// "failed" with the French failure text. Only the latest request counts, and
// nothing is applied once the page is gone.

import { useEffect, useRef, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";

export const LOADING = { phase: "loading" };

export function useLoad(command, read) {
  const mounted = useMounted();
  const [state, setState] = useState(LOADING);
  const latest = useRef(0);

  const load = async () => {
    const request = ++latest.current;
    let next;
    try {
      next = { phase: "ready", data: read(await invoke(command)) };
    } catch (failure) {
      next = { phase: "failed", error: failureText(failure) };
    }
    if (mounted.current && request === latest.current) setState(next);
  };

  useEffect(() => {
    load();
  }, []);
  return [state, load];
}

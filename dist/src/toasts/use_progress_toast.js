// The state of a toast that follows a progress event and an end event: the
// progress until the end comes, then the end for RESULT_MS, counted again
// from each newer end. A new progress clears the end at once.

import { useEffect, useRef, useState } from "preact/hooks";
import { useNativeEvent } from "../native_event.js";

export const RESULT_MS = 6000;

function payloadRecord(payload) {
  return payload !== null && typeof payload === "object" && !Array.isArray(payload) ? payload : null;
}

// Counts the times the toast appears where nothing was drawn.
function nextShown(current) {
  return current.progress === null && current.result === null ? current.shown + 1 : current.shown;
}

export function useProgressToast(progressEvent, doneEvent) {
  const [state, setState] = useState({ progress: null, result: null, shown: 0 });
  const timer = useRef(null);
  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  useNativeEvent(progressEvent, (payload) => {
    const progress = payloadRecord(payload);
    if (progress === null) return;
    stopTimer();
    setState((current) => ({ progress, result: null, shown: nextShown(current) }));
  });
  useNativeEvent(doneEvent, (payload) => {
    const result = payloadRecord(payload);
    if (result === null) return;
    stopTimer();
    setState((current) => ({ progress: null, result, shown: nextShown(current) }));
    timer.current = setTimeout(() => {
      timer.current = null;
      setState((current) => ({ ...current, result: null }));
    }, RESULT_MS);
  });
  useEffect(() => stopTimer, []);
  return state;
}

// Hooks shared by the components that talk to the native side.

import { useEffect, useRef } from "preact/hooks";
import { listen } from "./bridge.js";

// Calls the handler with the payload of each native event of that name while
// the component is mounted.
export function useNativeEvent(event, handler) {
  const current = useRef(handler);
  current.current = handler;
  useEffect(() => {
    const removal = listen(event, (message) => current.current(message.payload));
    return () => {
      removal.then((remove) => remove()).catch(() => {});
    };
  }, [event]);
}

// False once the component is gone: answers that arrive later are dropped.
export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

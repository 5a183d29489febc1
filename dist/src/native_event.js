// Hooks shared by the components that talk to the native side.

import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { listen } from "./bridge.js";

// Calls the handler with the payload of each native event of that name while
// the component is mounted. The listener is in place as soon as the component
// is drawn, before the page has loaded: the popup, made for its first notice,
// gets that notice as soon as its page is there.
export function useNativeEvent(event, handler) {
  const current = useRef(handler);
  current.current = handler;
  useLayoutEffect(() => {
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

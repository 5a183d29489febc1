// Whether the main window is visible: asked at mount and every 5 s, and told by
// `win_vis`. While hidden the body carries `app-hidden`, which pauses every
// animation.

import { useEffect, useLayoutEffect, useState } from "preact/hooks";
import { invoke } from "../bridge.js";
import { useNativeEvent } from "../native_event.js";

const POLL_MS = 5000;

export function useWindowVisibility() {
  const [visible, setVisible] = useState(true);
  const take = (value) => {
    if (typeof value === "boolean") setVisible(value);
  };

  useEffect(() => {
    const ask = () => invoke("window_visible").then(take, () => {});
    ask();
    const timer = setInterval(ask, POLL_MS);
    return () => clearInterval(timer);
  }, []);
  useNativeEvent("win_vis", take);
  useLayoutEffect(() => {
    document.body.classList.toggle("app-hidden", !visible);
  }, [visible]);
  return visible;
}

// The top banner of an update check started from the tray. Each check removes
// whatever banner is shown 6 s after its own call ended.

import { useEffect, useRef, useState } from "preact/hooks";
import { invoke } from "../bridge.js";
import { OFFLINE_TEXT, SEARCHING_TEXT, bannerText } from "./update_banner.js";

const SHOWN_MS = 6000;

export function useUpdateBanner() {
  const [banner, setBanner] = useState(null);
  const timers = useRef(new Set());
  useEffect(() => () => timers.current.forEach((timer) => clearTimeout(timer)), []);

  const check = () => {
    setBanner(SEARCHING_TEXT);
    invoke("check_updates")
      .then(bannerText, () => OFFLINE_TEXT)
      .then((text) => {
        setBanner(text);
        const timer = setTimeout(() => {
          timers.current.delete(timer);
          setBanner(null);
        }, SHOWN_MS);
        timers.current.add(timer);
      });
  };
  return [banner, check];
}

// A threat that real-time protection blocked, told on the page: the popup
// stays away while the user looks at the window. "Ouvrir" shows the
// quarantine; a newer notice takes the place of the one shown.

import { useEffect, useRef, useState } from "preact/hooks";
import { accentStyle } from "../accent.js";
import { text } from "../common/records.js";
import { useNativeEvent } from "../native_event.js";
import { playSound } from "../sound.js";

export const THREAT_TOAST_MS = 15000;

function readNotice(payload) {
  const notice = payload !== null && typeof payload === "object" ? payload : {};
  return { title: text(notice.title), body: text(notice.body) };
}

export function ThreatToast({ onOpenQuarantine }) {
  const [notice, setNotice] = useState(null);
  const [shown, setShown] = useState(0);
  const timer = useRef(null);
  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stopTimer, []);

  useNativeEvent("threat_notice", (payload) => {
    stopTimer();
    setNotice(readNotice(payload));
    setShown((count) => count + 1);
    playSound("threat_detected", 0.55);
    timer.current = setTimeout(() => setNotice(null), THREAT_TOAST_MS);
  });

  if (notice === null) return null;
  const close = () => {
    stopTimer();
    setNotice(null);
  };
  const open = () => {
    close();
    onOpenQuarantine();
  };
  return (
    <div
      key={shown}
      class="toast-card threat-toast glass animate-fadeUp"
      role="alert"
      style={accentStyle("#F43F5E")}
    >
      <div class="toast-square">⚠️</div>
      <div class="toast-words">
        <div class="toast-title">{notice.title}</div>
        <div class="toast-detail threat-toast-body">{notice.body}</div>
        <div class="suggestion-buttons">
          <button type="button" class="suggestion-action" onClick={open}>
            Ouvrir
          </button>
        </div>
      </div>
      <button type="button" class="suggestion-close" title="Fermer" onClick={close}>
        ✕
      </button>
    </div>
  );
}

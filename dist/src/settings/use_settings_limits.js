// What this session lets two settings do: whether a tray icon is drawn (else
// closing the window quits), and whether the program may raise a priority
// (else "high" scans run at normal priority). Unknown until answered, and
// when the call fails: then the page claims neither.

import { useEffect, useState } from "preact/hooks";
import { invoke } from "../bridge.js";
import { record } from "../common/records.js";
import { useMounted } from "../native_event.js";

function flag(value) {
  return typeof value === "boolean" ? value : null;
}

export function useSettingsLimits() {
  const mounted = useMounted();
  const [limits, setLimits] = useState({ tray_shown: null, raise_priority: null });
  useEffect(() => {
    invoke("settings_limits").then(
      (answer) =>
        mounted.current &&
        setLimits({
          tray_shown: flag(record(answer).tray_shown),
          raise_priority: flag(record(answer).raise_priority),
        }),
      () => {},
    );
  }, []);
  return limits;
}

export const NO_TRAY =
  "Aucune icône de notification n’est affichée dans cette session : fermer la fenêtre quitte TALVO.";
export const NO_RAISE =
  "Sans le droit d’augmenter une priorité, les analyses tournent en priorité normale.";

// The note under the retention: the native side keeps at least one day.
export function retentionNote(days) {
  return Number.isFinite(days) && days < 1
    ? "Une durée de 0 jour n’est pas appliquée : les fichiers restent au moins 1 jour."
    : undefined;
}

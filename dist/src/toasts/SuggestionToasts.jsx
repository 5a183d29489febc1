// Bottom right, once per start of the main window: an update, a memory-hungry
// application and a scan that is due, each checked after the other and shown
// 1.5 s, 2.9 s and 4.3 s after the last answer.

import { useEffect, useRef, useState } from "preact/hooks";
import { accentStyle } from "../accent.js";
import { invoke, openUrl } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { INSTALLER_ADDRESS } from "../settings.js";
import { playSound } from "../sound.js";
import {
  downloadPage,
  optimizeSuggestion,
  scanSuggestion,
  suggestionDelay,
  updateSuggestion,
} from "./suggestions.js";

const SLIDE_IN_MS = 20;
const SLIDE_OUT_MS = 280;

async function check(command, args, read) {
  try {
    return read(await invoke(command, args));
  } catch {
    return null;
  }
}

async function collectSuggestions() {
  const found = [
    await check("check_updates", {}, updateSuggestion),
    await check("system_snapshot", { limit: 5 }, optimizeSuggestion),
    await check("get_dashboard", {}, scanSuggestion),
  ];
  return found.filter((suggestion) => suggestion !== null);
}

function useLater() {
  const timers = useRef([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  return (work, milliseconds) => timers.current.push(setTimeout(work, milliseconds));
}

function SuggestionCard({ suggestion, onRemove, actions }) {
  const mounted = useMounted();
  const later = useLater();
  const [visible, setVisible] = useState(false);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState(null);

  useEffect(() => {
    playSound(suggestion.sound, 0.45);
    later(() => setVisible(true), SLIDE_IN_MS);
  }, []);

  const close = () => {
    setVisible(false);
    later(() => onRemove(suggestion.id), SLIDE_OUT_MS);
  };

  const update = async () => {
    setBusy(true);
    try {
      await openUrl(INSTALLER_ADDRESS);
      playSound("success", 0.5);
      if (mounted.current) {
        setResult("Téléchargement ouvert dans votre navigateur. Installez-le pour mettre à jour TALVO.");
      }
    } catch {
      playSound("error", 0.4);
      if (mounted.current) {
        setResult(`Impossible d’ouvrir le téléchargement. Rendez-vous sur ${downloadPage(INSTALLER_ADDRESS)}.`);
      }
    }
    if (mounted.current) setBusy(false);
  };

  const act = () => {
    if (suggestion.kind === "update") {
      update();
      return;
    }
    playSound("success", 0.5);
    if (suggestion.kind === "scan") actions.openScanner();
    else actions.openOptimisation();
    close();
  };

  return (
    <div
      class={`toast-card suggestion-card glass${visible ? " visible" : ""}`}
      data-kind={suggestion.kind}
      role="status"
      style={accentStyle(suggestion.colour)}
    >
      <div class="suggestion-icon">{suggestion.icon}</div>
      <div class="toast-words">
        <div class="suggestion-title">{suggestion.title}</div>
        <div class="suggestion-message">{result ?? suggestion.message}</div>
        <div class="suggestion-buttons">
          {result !== null ? (
            <button type="button" class="suggestion-action" onClick={close}>
              OK
            </button>
          ) : (
            <>
              <button type="button" class="suggestion-action" disabled={busy} onClick={act}>
                {busy ? (
                  <>
                    <span class="toast-spinner small animate-spin" /> Vérification…
                  </>
                ) : (
                  suggestion.action
                )}
              </button>
              <button type="button" class="suggestion-later" onClick={close}>
                Plus tard
              </button>
            </>
          )}
        </div>
      </div>
      <button type="button" class="suggestion-close" title="Fermer" onClick={close}>
        ✕
      </button>
    </div>
  );
}

export function SuggestionToasts({ onOpenScanner, onOpenOptimisation }) {
  const mounted = useMounted();
  const later = useLater();
  const [shown, setShown] = useState([]);

  useEffect(() => {
    collectSuggestions().then((found) => {
      if (!mounted.current) return;
      found.forEach((suggestion, index) =>
        later(() => {
          const id = Date.now() + index;
          setShown((current) => [...current, { ...suggestion, id }]);
        }, suggestionDelay(index)),
      );
    });
  }, []);

  const remove = (id) => setShown((current) => current.filter((one) => one.id !== id));
  if (shown.length === 0) return null;
  return (
    <div class="suggestion-column">
      {shown.map((suggestion) => (
        <SuggestionCard
          key={suggestion.id}
          suggestion={suggestion}
          onRemove={remove}
          actions={{ openScanner: onOpenScanner, openOptimisation: onOpenOptimisation }}
        />
      ))}
    </div>
  );
}

// Once per start of the main window: an update, a memory-hungry application
// and a scan that is due, each checked after the other and shown 1.5 s, 2.9 s
// and 4.3 s after the last answer. The shown cards read their facts again
// when a scan or an optimisation ends and when the window comes back to the
// front: a card whose reason is gone leaves, the others say what holds now.

import { useEffect, useRef, useState } from "preact/hooks";
import { accentStyle } from "../accent.js";
import { invoke, openUrl } from "../bridge.js";
import { useMounted, useNativeEvent } from "../native_event.js";
import { DOWNLOAD_PAGE } from "../settings.js";
import { playSound } from "../sound.js";
import {
  optimizeSuggestion,
  scanSuggestion,
  suggestionDelay,
  updateSuggestion,
} from "./suggestions.js";

const SLIDE_IN_MS = 20;
const SLIDE_OUT_MS = 280;

// Each kind's check: the command that tells its facts and the suggestion they
// make, or null when there is none.
const CHECKS = {
  update: { command: "check_updates", args: {}, read: (answer) => updateSuggestion(answer, DOWNLOAD_PAGE) },
  optimize: { command: "system_snapshot", args: { limit: 5 }, read: optimizeSuggestion },
  scan: { command: "get_dashboard", args: {}, read: scanSuggestion },
};

// A check whose call failed: nothing is known.
const UNKNOWN = Symbol("unknown");

async function check(kind) {
  const { command, args, read } = CHECKS[kind];
  try {
    return read(await invoke(command, args));
  } catch {
    return UNKNOWN;
  }
}

async function collectSuggestions() {
  const found = [];
  for (const kind of Object.keys(CHECKS)) found.push(await check(kind));
  return found.filter((suggestion) => suggestion !== null && suggestion !== UNKNOWN);
}

// When the facts may have changed: a scan or an optimisation ended, or the
// window came back to the front.
function useFactsChanged(onChange) {
  const current = useRef(onChange);
  current.current = onChange;
  useNativeEvent("scan_done", () => current.current());
  useNativeEvent("optim_done", () => current.current());
  useEffect(() => {
    const regained = () => current.current();
    const shownAgain = () => document.visibilityState === "visible" && current.current();
    window.addEventListener("focus", regained);
    document.addEventListener("visibilitychange", shownAgain);
    return () => {
      window.removeEventListener("focus", regained);
      document.removeEventListener("visibilitychange", shownAgain);
    };
  }, []);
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
  // Its reason is gone: it leaves the same way.
  useEffect(() => {
    if (suggestion.stale) close();
  }, [suggestion.stale]);

  const update = async () => {
    setBusy(true);
    try {
      await openUrl(DOWNLOAD_PAGE);
      playSound("success", 0.5);
      if (mounted.current) {
        setResult("Page de téléchargement ouverte dans votre navigateur.");
      }
    } catch {
      playSound("error", 0.4);
      if (mounted.current) {
        setResult(`Impossible d’ouvrir la page de téléchargement. Rendez-vous sur ${DOWNLOAD_PAGE}.`);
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
      data-stale={suggestion.stale ? "true" : undefined}
      role="status"
      style={accentStyle(suggestion.colour)}
    >
      <div class="suggestion-icon">{suggestion.icon}</div>
      <div class="toast-words">
        <div class="suggestion-title">{suggestion.title}</div>
        <div class="suggestion-message">{result ?? suggestion.message}</div>
        <div class="suggestion-buttons">
          {result !== null || suggestion.action === null ? (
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

// The shown cards with what their checks answer now: the new text, or stale
// when the reason is gone; a card whose check failed stays as it was.
function refreshed(shown, answers) {
  return shown.map((card) => {
    if (!answers.has(card.kind) || card.stale) return card;
    const now = answers.get(card.kind);
    if (now === UNKNOWN) return card;
    if (now === null) return { ...card, stale: true };
    return { ...card, message: now.message };
  });
}

function useSuggestions() {
  const mounted = useMounted();
  const later = useLater();
  const [shown, setShown] = useState([]);
  const shownNow = useRef(shown);
  shownNow.current = shown;
  // A change told while a check runs calls for one more check after it.
  const checking = useRef(false);
  const again = useRef(false);

  useEffect(() => {
    collectSuggestions().then((found) => {
      if (!mounted.current) return;
      found.forEach((suggestion, index) =>
        later(() => {
          const id = Date.now() + index;
          setShown((current) => [...current, { ...suggestion, id, stale: false }]);
        }, suggestionDelay(index)),
      );
    });
  }, []);

  const recheck = async () => {
    if (checking.current) {
      again.current = true;
      return;
    }
    const kinds = [...new Set(shownNow.current.filter((card) => !card.stale).map((card) => card.kind))];
    if (kinds.length === 0) return;
    checking.current = true;
    const answers = new Map();
    for (const kind of kinds) answers.set(kind, await check(kind));
    checking.current = false;
    if (!mounted.current) return;
    setShown((current) => refreshed(current, answers));
    if (again.current) {
      again.current = false;
      recheck();
    }
  };
  useFactsChanged(recheck);

  const remove = (id) => setShown((current) => current.filter((one) => one.id !== id));
  return [shown, remove];
}

export function SuggestionToasts({ onOpenScanner, onOpenOptimisation }) {
  const [shown, remove] = useSuggestions();
  return shown.map((suggestion) => (
    <SuggestionCard
      key={suggestion.id}
      suggestion={suggestion}
      onRemove={remove}
      actions={{ openScanner: onOpenScanner, openOptimisation: onOpenOptimisation }}
    />
  ));
}

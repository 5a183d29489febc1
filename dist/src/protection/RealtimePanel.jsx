// The real-time panel: the state real-time protection reports, its counters
// and the button that starts or stops it. Before the first answer, and when no
// answer can be had, it says so instead of claiming protection.

import { frInteger } from "../format.js";
import { realtimeState } from "./protection_records.js";

const LOOKS = {
  active: { glyph: "🛡️", pill: "PROTECTION ACTIVE", button: "🛑 Désactiver" },
  inactive: { glyph: "⚠️", pill: "PROTECTION DÉSACTIVÉE", button: "▶️ Activer" },
  loading: { glyph: "⏳", pill: "VÉRIFICATION…", button: "…" },
  unknown: { glyph: "❔", pill: "ÉTAT INCONNU", button: "▶️ Activer" },
};

function Counters({ status }) {
  return (
    <div class="realtime-counters">
      <span>
        🔎 <span class="mono ink">{frInteger(status.files_checked)}</span> fichiers vérifiés
      </span>
      <span>
        🛡️ <span class="mono accent-text">{frInteger(status.threats_caught)}</span> menaces interceptées
      </span>
      {status.ransomware_alerts > 0 && (
        <span>
          🚨 <span class="mono danger-text">{frInteger(status.ransomware_alerts)}</span> alertes ransomware
        </span>
      )}
    </div>
  );
}

export function RealtimePanel({ load, onToggle }) {
  const state = realtimeState(load);
  const look = LOOKS[state];
  return (
    <section class={`realtime-panel glass state-${state}`} data-state={state}>
      <div class="realtime-emblem">{look.glyph}</div>
      <div class="realtime-text">
        <div class="realtime-title">Protection en Temps Réel</div>
        <div class="realtime-sentence">La protection surveille votre système en continu.</div>
        <span class="realtime-pill">
          <span class="realtime-dot" />
          {look.pill}
        </span>
        {state === "active" && <Counters status={load.status} />}
        {state === "unknown" && load.phase === "failed" && (
          <div class="realtime-problem" role="alert">
            ⛔ {load.error}
          </div>
        )}
        {load.failure && (
          <div class="realtime-problem" role="alert">
            {load.failure}
          </div>
        )}
      </div>
      <button
        type="button"
        class="realtime-button"
        disabled={state === "loading"}
        onClick={() => onToggle(0.5)}
      >
        {look.button}
      </button>
    </section>
  );
}

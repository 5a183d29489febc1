// The real-time panel: the state real-time protection reports, its counters,
// the one count of blocked threats and the button that starts or stops it.
// Before the first answer, and when no answer can be had, it says so instead
// of claiming protection.

import { blockedThreats, countersFailure, unhandledText } from "../common/threat_figures.jsx";
import { frInteger, plural } from "../format.js";
import { realtimeState } from "./protection_records.js";
import { WatchedFolders } from "./WatchedFolders.jsx";
import { SkippedFolders } from "../common/SkippedFolders.jsx";

const LOOKS = {
  active: {
    glyph: "🛡️",
    pill: "PROTECTION ACTIVE",
    button: "🛑 Désactiver",
    sentence: "La protection surveille votre système en continu.",
  },
  inactive: {
    glyph: "⚠️",
    pill: "PROTECTION DÉSACTIVÉE",
    button: "▶️ Activer",
    sentence: "La protection est désactivée : les fichiers nouveaux ou modifiés ne sont pas analysés.",
  },
  loading: { glyph: "⏳", pill: "VÉRIFICATION…", button: "…", sentence: "Lecture de l’état de la protection…" },
  unknown: {
    glyph: "❔",
    pill: "ÉTAT INCONNU",
    button: "▶️ Activer",
    sentence: "L’état de la protection n’a pas pu être lu.",
  },
};

const LIMITED_SENTENCE =
  "La protection surveille vos dossiers, sauf ceux au-delà de la limite de surveillance du système.";

// Off for a reason of the system (no folder to watch, a watch that ended),
// not because the user switched it off.
const STOPPED = {
  pill: "PROTECTION ARRÊTÉE",
  sentence: "La protection ne tourne pas : les fichiers nouveaux ou modifiés ne sont pas analysés.",
};

function stopReason(state, status) {
  return state === "inactive" && typeof status.stop_reason === "string" && status.stop_reason !== ""
    ? status.stop_reason
    : null;
}

function sentenceOf(state, status) {
  if (state === "active" && status.watch_limit_reached) return LIMITED_SENTENCE;
  if (stopReason(state, status) !== null) return STOPPED.sentence;
  return LOOKS[state].sentence;
}

const BLOCKED_SOURCES = "Menaces mises en quarantaine par les analyses, la protection en temps réel et les clés USB";

// Threats blocked from every source, as the dashboard and the history count
// them: said so beside real time's own count.
function BlockedCount({ facts }) {
  const { blocked, unhandled } = blockedThreats(facts);
  const failure = countersFailure(facts);
  if (failure !== undefined) return <span class="realtime-blocked">🛡️ Menaces interceptées : {failure}</span>;
  if (blocked === null) return null;
  const apart = unhandledText(unhandled);
  return (
    <span class="realtime-blocked" title={BLOCKED_SOURCES}>
      🛡️ <span class="mono accent-text">{frInteger(blocked)}</span> {plural(blocked, "menace interceptée", "menaces interceptées")}{" "}
      au total
      {apart && <span class="warning-text"> · {apart}</span>}
    </span>
  );
}

function Counters({ state, status, facts }) {
  return (
    <div class="realtime-counters">
      {state === "active" && (
        <span>
          🔎 <span class="mono ink">{frInteger(status.files_checked)}</span>{" "}
          {plural(status.files_checked, "fichier vérifié", "fichiers vérifiés")} en temps réel
        </span>
      )}
      <BlockedCount facts={facts} />
      {state === "active" && status.ransomware_alerts > 0 && (
        <span>
          🚨 <span class="mono danger-text">{frInteger(status.ransomware_alerts)}</span>{" "}
          {plural(status.ransomware_alerts, "alerte ransomware", "alertes ransomware")}
        </span>
      )}
    </div>
  );
}

export function RealtimePanel({ load, facts, onToggle }) {
  const state = realtimeState(load);
  const look = LOOKS[state];
  const status = load.status ?? {};
  const reason = stopReason(state, status);
  // A failed start that the status now tells as its reason is said once.
  const failure = load.failure && load.failure !== `⛔ ${reason}` ? load.failure : null;
  return (
    <section class={`realtime-panel glass state-${state}`} data-state={state}>
      <div class="realtime-emblem">{look.glyph}</div>
      <div class="realtime-text">
        <div class="realtime-title">Protection en Temps Réel</div>
        <div class="realtime-sentence">{sentenceOf(state, status)}</div>
        <span class="realtime-pill">
          <span class="realtime-dot" />
          {reason !== null ? STOPPED.pill : look.pill}
        </span>
        <Counters state={state} status={status} facts={facts} />
        {state === "active" && <WatchedFolders folders={status.watched} excluded={status.excluded} />}
        {state === "active" && <SkippedFolders lead="Dossiers jamais surveillés, où qu’ils soient" />}
        {state === "active" && (
          <div class="realtime-writers" role="note">
            ℹ️ Sans droits administrateur, le système ne dit pas quel programme écrit dans vos fichiers : un
            programme qui ouvre, écrit et ferme chaque fichier plus vite qu’un relevé ne peut être ni nommé ni
            arrêté. Gardez une sauvegarde de vos documents.
          </div>
        )}
        {state === "active" && status.watch_limit_reached && (
          <div class="realtime-limit" role="status">
            ⚠️ Limite de surveillance du système atteinte : certains sous-dossiers ne sont pas surveillés.
          </div>
        )}
        {reason !== null && (
          <div class="realtime-problem realtime-ended" role="alert">
            ⛔ {reason}
          </div>
        )}
        {state === "unknown" && load.phase === "failed" && (
          <div class="realtime-problem" role="alert">
            ⛔ {load.error}
          </div>
        )}
        {failure && (
          <div class="realtime-problem" role="alert">
            {failure}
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

// The banner: the protection state as the native side reports it, and the
// score ring. Until the answer comes, and when it cannot be had, it says so
// instead of claiming protection.

import { ScoreRing } from "../common/ScoreRing.jsx";
import { unreadScoreLines } from "./dashboard_records.js";

const LOOKS = {
  active: {
    tone: "good",
    glyph: "🛡️",
    pill: "PROTECTION ACTIVE",
    title: "Vous êtes protégé",
    titleTone: "",
    // Only real-time protection is vouched for: the module cards below say
    // which other modules run.
    sentence: "La protection en temps réel est active. Aucune action requise.",
  },
  inactive: {
    tone: "bad",
    glyph: "⚠️",
    pill: "PROTECTION INACTIVE",
    title: "Action requise",
    titleTone: "warning",
    sentence: "La protection en temps réel est désactivée. Votre système est vulnérable.",
  },
  loading: {
    tone: "neutral",
    glyph: "⏳",
    pill: "VÉRIFICATION…",
    title: "Vérification de la protection…",
    titleTone: "",
    sentence: "Lecture de l’état de la protection en cours.",
  },
  unknown: {
    tone: "neutral",
    glyph: "❔",
    pill: "ÉTAT INCONNU",
    title: "État de la protection indisponible",
    titleTone: "warning",
    sentence: "Le programme n’a pas indiqué l’état de la protection en temps réel.",
  },
};

function sentenceOf(state, load) {
  if (state === "unknown" && load.phase === "failed") return `⛔ ${load.error}`;
  return LOOKS[state].sentence;
}

export function ProtectionBanner({ state, load }) {
  const look = LOOKS[state];
  const score = load.phase === "ready" ? load.data.score : null;
  return (
    <section class={`protection-banner glass tone-${look.tone}`} data-state={state}>
      <div class="state-emblem">
        <span class="state-emblem-glyph">{look.glyph}</span>
      </div>
      <div class="protection-text">
        <span class="state-pill">
          <span class="state-dot" />
          {look.pill}
        </span>
        <h1 class={`protection-title ${look.titleTone}`.trim()}>{look.title}</h1>
        <p class="protection-sentence">{sentenceOf(state, load)}</p>
        {unreadScoreLines(load).map((line) => (
          <p class="score-unread" key={line}>
            ⚠️ {line}
          </p>
        ))}
      </div>
      <ScoreRing
        value={score}
        caption="SÉCURITÉ"
        size={140}
        placeholder={load.phase === "loading" ? "…" : "—"}
      />
    </section>
  );
}

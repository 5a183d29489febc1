// "🛠️ Outils Avancés": three cards whose answers open the tools modal.

import { accentStyle } from "../accent.js";

const CARDS = [
  {
    key: "gpu",
    icon: "🎮",
    title: "Carte graphique",
    description: "Inventaire GPU : modèle, pilote et mémoire vidéo.",
    button: "Analyser",
    busy: "Analyse…",
    colour: "#6366F1",
  },
  {
    key: "repair",
    icon: "🧩",
    title: "Intégrité fichiers",
    description: "dpkg --verify : les fichiers installés comparés à leurs paquets.",
    button: "Vérifier le système",
    busy: "Vérification…",
    colour: "#F59E0B",
  },
  {
    key: "diagnostic",
    icon: "🩺",
    title: "Santé système",
    description: "Score de sécurité, mémoire, règles actives et services en cours.",
    button: "Diagnostic complet",
    busy: "Diagnostic…",
    colour: "#10B981",
  },
];

// While its answer is awaited a tool's button says so and cannot start it
// again; the integrity check's also tells how far it has come.
function buttonText(card, tools) {
  if (!tools.busy.has(card.key)) return card.button;
  if (card.key === "repair" && tools.integrityPercent !== null) return `${card.busy} ${tools.integrityPercent}%`;
  return card.busy;
}

export function AdvancedTools({ tools }) {
  return (
    <section class="optim-section">
      <h2 class="optim-heading">🛠️ Outils Avancés</h2>
      <div class="tool-row">
        {CARDS.map((card) => (
          <div key={card.key} class="tool-card glass" style={accentStyle(card.colour)}>
            <div class="tool-icon">{card.icon}</div>
            <div class="tool-title">{card.title}</div>
            <div class="tool-description">{card.description}</div>
            <button
              type="button"
              class="tool-button"
              data-tool={card.key}
              disabled={tools.busy.has(card.key)}
              onClick={tools[card.key]}
            >
              {buttonText(card, tools)}
            </button>
          </div>
        ))}
      </div>
    </section>
  );
}

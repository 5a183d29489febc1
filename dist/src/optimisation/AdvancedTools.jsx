// "🛠️ Outils Avancés": three cards whose answers open the tools modal.

import { accentStyle } from "../accent.js";

const CARDS = [
  {
    key: "gpu",
    icon: "🎮",
    title: "Carte graphique",
    description: "Inventaire GPU : modèle, pilote et mémoire vidéo.",
    button: "Analyser",
    colour: "#6366F1",
  },
  {
    key: "repair",
    icon: "🧩",
    title: "Intégrité fichiers",
    description: "dpkg --verify : les fichiers installés comparés à leurs paquets.",
    button: "Vérifier le système",
    colour: "#F59E0B",
  },
  {
    key: "diagnostic",
    icon: "🩺",
    title: "Santé système",
    description: "Score de sécurité, mémoire, règles actives et services en cours.",
    button: "Diagnostic complet",
    colour: "#10B981",
  },
];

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
            <button type="button" class="tool-button" onClick={tools[card.key]}>
              {card.button}
            </button>
          </div>
        ))}
      </div>
    </section>
  );
}

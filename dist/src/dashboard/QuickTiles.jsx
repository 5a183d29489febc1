// The four tiles that open the scanner page with a scan to start.

import { accentStyle } from "../accent.js";

const TILES = [
  { icon: "⚡", colour: "#3B82F6", title: "Scan Rapide", sub: "Zones critiques", intent: "quick" },
  { icon: "🔍", colour: "#10B981", title: "Scan Complet", sub: "Tout le système", intent: "full" },
  { icon: "📄", colour: "#F59E0B", title: "Scanner Fichier", sub: "Cible précise", intent: "file" },
  { icon: "📁", colour: "#8B5CF6", title: "Scanner Dossier", sub: "Répertoire complet", intent: "folder" },
];

export function QuickTiles({ onScanIntent }) {
  return (
    <section>
      <h2 class="dash-section-heading">Actions rapides</h2>
      <div class="quick-tiles">
        {TILES.map((tile) => (
          <button
            type="button"
            key={tile.intent}
            class="quick-tile glass glass-hover"
            style={accentStyle(tile.colour)}
            onClick={() => onScanIntent(tile.intent)}
          >
            <span class="quick-icon">{tile.icon}</span>
            <span class="quick-title">{tile.title}</span>
            <span class="quick-sub">{tile.sub}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

// The four ways to start a scan; never disabled.

import { accentStyle } from "../accent.js";

const TILES = [
  { icon: "⚡", colour: "#3B82F6", title: "Scan Rapide", sub: "Zones critiques", mode: "quick" },
  { icon: "🔍", colour: "#10B981", title: "Scan Complet", sub: "Tous les disques", mode: "full" },
  { icon: "📄", colour: "#F59E0B", title: "Scanner Fichier", sub: "Sélectionner", mode: "file" },
  { icon: "📁", colour: "#8B5CF6", title: "Scanner Dossier", sub: "Sélectionner", mode: "folder" },
];

export function ModeTiles({ onStart }) {
  return (
    <div class="mode-tiles">
      {TILES.map((tile) => (
        <button
          type="button"
          key={tile.mode}
          class="mode-tile glass glass-hover"
          style={accentStyle(tile.colour)}
          onClick={() => onStart(tile.mode)}
        >
          <span class="mode-icon">{tile.icon}</span>
          <span class="mode-title">{tile.title}</span>
          <span class="mode-sub">{tile.sub}</span>
        </button>
      ))}
    </div>
  );
}

// One figure of a page: icon square, value and label. The row shares its
// width equally between its cards.

import { accentStyle } from "../accent.js";
import "./common.css";

export function StatCard({ icon, colour, value, label, valueColour }) {
  return (
    <div class="figure-card glass glass-hover" style={accentStyle(colour)}>
      <div class="figure-icon">{icon}</div>
      <div class="figure-value" style={valueColour ? { color: valueColour } : undefined}>
        {value}
      </div>
      <div class="figure-label">{label}</div>
    </div>
  );
}

// What a figure shows while its answer is awaited, and when it could not be had.
export const FIGURE_LOADING = "…";
export const FIGURE_UNKNOWN = "—";

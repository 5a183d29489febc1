// One figure of a page: icon square, value and label. The row shares its
// width equally between its cards.

import { accentStyle } from "../accent.js";
import "./common.css";

// `note`, when given, is a short warning under the label; `title` the whole
// story of the value.
export function StatCard({ icon, colour, value, label, valueColour, note, title }) {
  return (
    <div class="figure-card glass glass-hover" style={accentStyle(colour)} title={title}>
      <div class="figure-icon">{icon}</div>
      <div class="figure-value" style={valueColour ? { color: valueColour } : undefined}>
        {value}
      </div>
      <div class="figure-label">{label}</div>
      {note && <div class="figure-note">{note}</div>}
    </div>
  );
}

// What a figure shows while its answer is awaited, and when it could not be had.
export const FIGURE_LOADING = "…";
export const FIGURE_UNKNOWN = "—";

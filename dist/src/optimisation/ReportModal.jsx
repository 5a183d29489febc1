// The modal of a text report: the run's report and the advanced tools'
// answers. A click on the dark layer closes it, a click in the panel does not.

import { accentStyle } from "../accent.js";
import "../common/common.css";

export function ReportModal({ title, icon = "📋", colour, content, onClose }) {
  return (
    <div class="window-layer report-layer" onClick={onClose}>
      <div
        class="report-panel glass"
        role="dialog"
        aria-label={title}
        style={accentStyle(colour)}
        onClick={(event) => event.stopPropagation()}
      >
        <div class="report-head">
          <div class="report-icon">{icon}</div>
          <div class="report-title">{title}</div>
          <button type="button" class="report-close" title="Fermer" onClick={onClose}>
            ✕
          </button>
        </div>
        <pre class="report-body">{content}</pre>
        <div class="report-foot">
          <button type="button" class="report-done" onClick={onClose}>
            Fermer
          </button>
        </div>
      </div>
    </div>
  );
}

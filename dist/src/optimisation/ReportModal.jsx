// The modal of a text report: the run's report and the advanced tools'
// answers, in the page's one dialog. A click on the dark layer closes it, a
// click in the panel does not. While a long task is under way, `progress`
// (percent) draws how far it has come above its text.

import { accentStyle } from "../accent.js";
import { Dialog } from "../common/Dialog.jsx";
import "../common/common.css";

function ProgressBar({ percent }) {
  return (
    <div
      class="report-progress"
      role="progressbar"
      aria-valuemin="0"
      aria-valuemax="100"
      aria-valuenow={String(percent)}
    >
      <div class="report-progress-fill" style={{ width: `${percent}%` }} />
    </div>
  );
}

export function ReportModal({ title, icon = "📋", colour, content, progress = null, returnFocus, onClose }) {
  return (
    <Dialog
      label={title}
      layerClass="window-layer report-layer"
      panelClass="report-panel glass"
      panelStyle={accentStyle(colour)}
      returnFocus={returnFocus}
      onEscape={onClose}
      onLayerClick={onClose}
    >
      <div class="report-head">
        <div class="report-icon">{icon}</div>
        <div class="report-title">{title}</div>
        <button type="button" class="report-close" title="Fermer" aria-label="Fermer" onClick={onClose}>
          ✕
        </button>
      </div>
      {progress !== null && <ProgressBar percent={progress} />}
      {/* Reachable from the keyboard, so that a long report scrolls with the arrows. */}
      <pre class="report-body" tabIndex={0} aria-live={progress !== null ? "polite" : undefined}>
        {content}
      </pre>
      <div class="report-foot">
        <button type="button" class="report-done" onClick={onClose}>
          Fermer
        </button>
      </div>
    </Dialog>
  );
}

// Bottom right: the optimisation run, followed on every page.

import { accentStyle } from "../accent.js";
import { count, text } from "../common/records.js";
import { optimisationDetail } from "./toast_texts.js";
import { useProgressToast } from "./use_progress_toast.js";

function Running({ progress }) {
  const percent = Math.min(100, count(progress.percent));
  return (
    <>
      <div class="toast-box">⚡</div>
      <div class="toast-words">
        <div class="toast-line optim-toast-line">
          <span class="optim-toast-label">{text(progress.label)}</span>
          <span class="optim-toast-percent mono">{percent}%</span>
        </div>
        <div class="toast-track">
          <div class="toast-fill" style={{ width: `${percent}%` }} />
        </div>
      </div>
    </>
  );
}

export function OptimisationToast() {
  const { progress, result, shown } = useProgressToast("optim_progress", "optim_done");
  if (progress === null && result === null) return null;
  return (
    <div
      key={shown}
      class="toast-card optim-toast glass animate-fadeUp"
      role="status"
      style={accentStyle(progress !== null ? "#F59E0B" : "#10B981")}
    >
      {progress !== null ? (
        <Running progress={progress} />
      ) : (
        <>
          <div class="toast-square">✅</div>
          <div class="toast-words">
            <div class="toast-title">Optimisation terminée</div>
            <div class="toast-detail">{optimisationDetail(result)}</div>
          </div>
        </>
      )}
    </div>
  );
}

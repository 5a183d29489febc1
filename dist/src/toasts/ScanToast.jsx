// Bottom left: any scan of the program while it runs, then its outcome.

import { accentStyle } from "../accent.js";
import { invoke } from "../bridge.js";
import { count, text } from "../common/records.js";
import { counted } from "../format.js";
import { scanColour, scanLabel, scanOutcome } from "./toast_texts.js";
import { useProgressToast } from "./use_progress_toast.js";

function Running({ progress, label }) {
  const done = count(progress.done);
  return (
    <>
      <span class="toast-spinner animate-spin" />
      <div class="toast-words">
        <div class="toast-line">
          {label}…{" "}
          {done > 0 && <span class="toast-count">{counted(done, "fichier", "fichiers")}</span>}
        </div>
        <div class="toast-file mono">{text(progress.file)}</div>
      </div>
      <button
        type="button"
        class="toast-stop"
        title="Arrêter l'analyse"
        onClick={() => invoke("cancel_scan").catch(() => {})}
      >
        ■ Arrêter
      </button>
    </>
  );
}

function Finished({ result, label }) {
  const outcome = scanOutcome(result, label);
  return (
    <>
      <div class="toast-square">{outcome.icon}</div>
      <div class="toast-words">
        <div class="toast-title">{outcome.title}</div>
        <div class="toast-detail">{outcome.detail}</div>
      </div>
    </>
  );
}

export function ScanToast() {
  const { progress, result, shown } = useProgressToast("scan_progress", "scan_done");
  if (progress === null && result === null) return null;
  const label = scanLabel(progress, result);
  return (
    <div
      key={shown}
      class="toast-card scan-toast glass animate-fadeUp"
      role="status"
      style={accentStyle(scanColour(progress, result))}
    >
      {progress !== null ? <Running progress={progress} label={label} /> : <Finished result={result} label={label} />}
    </div>
  );
}

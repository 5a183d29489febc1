// Shown while a scan started from the page runs.

import { counted } from "../format.js";
import { textOf } from "../text.js";

export function ProgressPanel({ progress }) {
  return (
    <section class="panel glass progress-panel">
      <div class="scanline" />
      <div class="progress-line">
        <span class="progress-ring animate-spin" />
        <span>
          Analyse en cours…{" "}
          {progress !== null && (
            <span class="progress-count">{counted(progress.done, "fichier", "fichiers")}</span>
          )}
        </span>
      </div>
      <div class="progress-file mono">
        {progress !== null ? textOf(progress.file) : "Initialisation…"}
      </div>
    </section>
  );
}

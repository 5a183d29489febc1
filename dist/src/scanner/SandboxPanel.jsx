// The sandbox field, its button and the last report.

import { accentStyle } from "../accent.js";
import { byteSize, fixed } from "../format.js";
import { executableText, verdictColour } from "./scanner_records.js";

const PACKED_ENTROPY = 7.2;

function Report({ report }) {
  if (report.error !== null) return <p class="sandbox-error">{report.error}</p>;
  return (
    <div class="sandbox-report">
      <div class="sandbox-facts">
        <span class="verdict-chip" style={accentStyle(verdictColour(report.verdict))}>
          {report.verdict}
        </span>
        <span>
          Entropie : <span class="mono ink">{fixed(report.entropy, 2)}</span>/8{" "}
          {report.entropy > PACKED_ENTROPY && <span class="warning-text">(empaqueté ?)</span>}
        </span>
        <span class="sandbox-kind">{executableText(report)}</span>
        <span>{byteSize(report.size_bytes)}</span>
      </div>
      {report.detections.length > 0 && (
        <p class="sandbox-detections">⚠ Détections : {report.detections.join(", ")}</p>
      )}
      {report.iocs.length > 0 && <p class="sandbox-iocs">🔎 Indicateurs trouvés : {report.iocs.join(" · ")}</p>}
    </div>
  );
}

export function SandboxPanel({ sandbox }) {
  const onKey = (event) => {
    if (event.key === "Enter") sandbox.analyse();
  };
  return (
    <section class="panel glass sandbox-panel">
      <h2 class="panel-heading">
        🧪 Bac à sable <span class="panel-heading-note">· analyse statique isolée (sans exécution)</span>
      </h2>
      <div class="sandbox-row">
        <input
          type="text"
          class="sandbox-field mono"
          placeholder="/home/…/fichier_suspect"
          spellcheck={false}
          value={sandbox.path}
          onInput={(event) => sandbox.setPath(event.currentTarget.value)}
          onKeyDown={onKey}
        />
        <button
          type="button"
          class="bright-button sandbox-button"
          disabled={sandbox.busy}
          onClick={sandbox.analyse}
        >
          {sandbox.busy ? (
            <>
              <span class="spinner animate-spin" /> Analyse…
            </>
          ) : (
            "🧪 Analyser"
          )}
        </button>
      </div>
      {sandbox.report !== null && <Report report={sandbox.report} />}
    </section>
  );
}

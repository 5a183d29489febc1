// The result of the last page scan: its error, or the counts and the infected
// files with their detections.

import { accentStyle } from "../accent.js";
import { frInteger, seconds } from "../format.js";
import { severityColour } from "./scanner_records.js";

function StatCard({ label, value, colour, valueClass }) {
  return (
    <div class="stat-card glass" style={accentStyle(colour)}>
      <span class="stat-bar" />
      <div class={`stat-value ${valueClass ?? ""}`}>{value}</div>
      <div class="stat-label">{label}</div>
    </div>
  );
}

function DetectionChip({ detection }) {
  const text = detection.family !== "" ? `${detection.rule} · ${detection.family}` : detection.rule;
  return (
    <span
      class="detection-chip"
      style={accentStyle(severityColour(detection.severity))}
      title={detection.description}
    >
      ⚠ {text}
    </span>
  );
}

// Never counted as clean: what could not be opened is said.
function Unscanned({ count }) {
  return (
    <div class="panel glass scan-unscanned" role="status">
      ⚠️ {frInteger(count)} élément(s) d’archive ou de courriel non analysé(s) : chiffré(s),
      endommagé(s) ou au-delà des limites d’analyse.
    </div>
  );
}

function Threats({ results }) {
  return (
    <div class="panel glass threat-list">
      {results.map((result, index) => (
        <div class="threat-entry" key={index}>
          <div class="threat-path mono">{result.path}</div>
          <div class="threat-chips">
            {result.detections.map((detection, at) => (
              <DetectionChip key={at} detection={detection} />
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

export function ScanResult({ result }) {
  if (result.error !== null) {
    return <div class="panel glass scan-error">{result.error}</div>;
  }
  const threats = result.threats_found > 0;
  return (
    <div class="scan-result">
      <div class="stat-cards">
        <StatCard label="Fichiers analysés" value={frInteger(result.files_scanned)} colour="#3B82F6" />
        <StatCard
          label="Menaces trouvées"
          value={frInteger(result.threats_found)}
          colour={threats ? "#F43F5E" : "#10B981"}
          valueClass={threats ? "danger-text" : "accent-text"}
        />
        <StatCard label="Durée" value={seconds(result.duration_ms)} colour="#22D3EE" />
      </div>
      {result.unscanned_members > 0 && <Unscanned count={result.unscanned_members} />}
      {threats ? (
        <Threats results={result.results} />
      ) : (
        <div class="panel glass scan-clean">✅ Aucune menace détectée. Système sain.</div>
      )}
    </div>
  );
}

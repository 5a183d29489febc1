// The result of the last page scan: its error, or the counts, what became of
// the threats, the infected files with their detections, and what the scan
// did not read. A scan that left something unread is never called sound.

import { accentStyle } from "../accent.js";
import { frInteger, seconds } from "../format.js";
import { quarantinedCount, severityColour, unreadLines } from "./scanner_records.js";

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

function fateText(result) {
  if (result.quarantined) return "🔒 En quarantaine";
  return result.left_in_place ? `⚠️ ${result.left_in_place}` : "⚠️ Non traitée";
}

function Threats({ results }) {
  return (
    <div class="panel glass threat-list">
      {results.map((result, index) => (
        <div class="threat-entry" key={index}>
          <div class="threat-path mono" title={result.path}>
            {result.path}
          </div>
          <div class="threat-chips">
            <span class={result.quarantined ? "threat-fate held" : "threat-fate left"}>
              {fateText(result)}
            </span>
            {result.detections.map((detection, at) => (
              <DetectionChip key={at} detection={detection} />
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

// What became of the threats found, with the way to the quarantine.
function ThreatOutcome({ result, onOpenQuarantine }) {
  const held = quarantinedCount(result);
  const left = result.threats_found - held;
  return (
    <div class="panel glass scan-outcome" role="status">
      <div class="scan-outcome-lines">
        <span class="scan-outcome-held">
          🔒 {held} menace{held > 1 ? "s" : ""} mise{held > 1 ? "s" : ""} en quarantaine
        </span>
        {left > 0 && (
          <span class="scan-outcome-left">
            ⚠️ {left} menace{left > 1 ? "s" : ""} non traitée{left > 1 ? "s" : ""} : le fichier est resté en place.
          </span>
        )}
      </div>
      <button type="button" class="scan-outcome-open" onClick={onOpenQuarantine}>
        Voir la quarantaine →
      </button>
    </div>
  );
}

function Unread({ lines }) {
  return (
    <div class="panel glass scan-unread">
      <div class="scan-unread-title">Ce que l’analyse n’a pas lu</div>
      {lines.map((line) => (
        <div key={line} class="scan-unread-line">
          {line}
        </div>
      ))}
    </div>
  );
}

function CleanOutcome({ partial }) {
  if (partial) {
    return (
      <div class="panel glass scan-clean partial">
        ℹ️ Aucune menace détectée dans les fichiers lus. L’analyse est partielle : voir ci-dessous.
      </div>
    );
  }
  return <div class="panel glass scan-clean">✅ Aucune menace détectée. Système sain.</div>;
}

export function ScanResult({ result, onOpenQuarantine }) {
  if (result.error !== null) {
    return <div class="panel glass scan-error">{result.error}</div>;
  }
  const threats = result.threats_found > 0;
  const unread = unreadLines(result);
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
      {threats ? (
        <>
          <ThreatOutcome result={result} onOpenQuarantine={onOpenQuarantine} />
          <Threats results={result.results} />
        </>
      ) : (
        <CleanOutcome partial={unread.length > 0} />
      )}
      {unread.length > 0 && <Unread lines={unread} />}
    </div>
  );
}

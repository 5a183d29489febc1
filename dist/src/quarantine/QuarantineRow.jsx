// One quarantined file: name, threat and origin, size and date, level, and
// its two actions. A failed action leaves the row with its failure text.

import { accentStyle } from "../accent.js";
import { byteSize, frDate } from "../format.js";
import { levelColour } from "./quarantine_records.js";

export function QuarantineRow({ entry, failure, onRestore, onDelete }) {
  const colour = levelColour(entry.level);
  return (
    <div class="quarantine-row" style={accentStyle(colour)}>
      <div class="quarantine-mark">⚠️</div>
      <div class="quarantine-text">
        <div class="quarantine-name mono">{entry.file_name}</div>
        <div class="quarantine-origin">
          <span class="quarantine-threat">Menace : {entry.threat}</span>{" "}
          <span class="quarantine-path">· {entry.original_path}</span>
        </div>
        <div class="quarantine-facts">
          {byteSize(entry.size_bytes)} · {frDate(entry.date_epoch)}
        </div>
        {failure && (
          <div class="quarantine-failure" role="alert">
            {failure}
          </div>
        )}
      </div>
      <span class="quarantine-level">{entry.level}</span>
      <button type="button" class="restore-button" onClick={() => onRestore(entry)}>
        ↩️ Restaurer
      </button>
      <button type="button" class="danger-button delete-button" onClick={() => onDelete(entry)}>
        🗑️ Supprimer
      </button>
    </div>
  );
}

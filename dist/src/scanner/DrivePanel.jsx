// Removable drives: one row each with protection, restore and scan, then the
// line of the last action and the result of the last drive scan.

import { counted, fixed } from "../format.js";

const PROTECTED_HINT =
  " La clé est protégée en écriture : retirez la protection pour que TALVO puisse isoler les menaces, puis remettez-la.";

function Spinner() {
  return <span class="spinner animate-spin" />;
}

function DriveState({ drive }) {
  if (drive.protect_pending) {
    return <span class="drive-pending"> ⚠️ Rebranchez la clé pour appliquer</span>;
  }
  if (drive.write_protected) return <span class="drive-protected"> 🔒 Protégée en écriture</span>;
  return null;
}

function ProtectionButton({ drive, switching, onSwitch }) {
  if (switching) {
    return (
      <button type="button" class="outline-button" disabled>
        …
      </button>
    );
  }
  const [label, tooltip] = drive.write_protected
    ? ["🔓 Retirer la protection", "Autoriser de nouveau l’écriture sur la clé"]
    : ["🔒 Protéger en écriture", "On peut ouvrir la clé, mais plus rien y écrire ni y copier"];
  return (
    <button type="button" class="outline-button" title={tooltip} onClick={() => onSwitch(drive)}>
      {label}
    </button>
  );
}

function DriveRow({ drive, switching, scanning, actions }) {
  return (
    <div class="drive-row">
      <div class="drive-icon">🔌</div>
      <div class="drive-text">
        <div class="drive-name">
          {drive.mount}
          {drive.name !== "" && <span class="drive-label"> · {drive.name}</span>}
        </div>
        <div class="drive-space">
          {`${fixed(drive.free_gb, 1)} Go libres / ${fixed(drive.total_gb, 1)} Go`}
          <DriveState drive={drive} />
        </div>
      </div>
      <div class="drive-buttons">
        <ProtectionButton drive={drive} switching={switching} onSwitch={actions.switchProtection} />
        <button type="button" class="outline-button" onClick={() => actions.restore(drive)}>
          ↩️ Restaurer
        </button>
        <button
          type="button"
          class="bright-button scan-button"
          disabled={scanning}
          onClick={() => actions.scan(drive)}
        >
          {scanning ? (
            <>
              <Spinner /> Analyse…
            </>
          ) : (
            "▶ Scanner"
          )}
        </button>
      </div>
    </div>
  );
}

function driveScanText(report, drives) {
  if (report.error !== null) return `Erreur : ${report.error}`;
  const files = counted(report.files_scanned, "fichier analysé", "fichiers analysés");
  const threats = counted(report.threats_found, "menace", "menaces");
  const isolated = counted(report.quarantined, "mise en quarantaine", "mises en quarantaine");
  const text = `${report.mount} — ${files}, ${threats}, ${isolated}.`;
  const drive = drives.find((candidate) => candidate.mount === report.mount);
  const blocked = report.threats_found > report.quarantined && drive?.write_protected === true;
  return (blocked ? text + PROTECTED_HINT : text) + partialHint(report);
}

// Members left unscanned make the scan partial, never sound.
function partialHint(report) {
  if (report.unscanned_members === 0) return "";
  const reason = report.unscanned_reason === "" ? "" : ` — ${report.unscanned_reason}`;
  const members = counted(report.unscanned_members, "élément", "éléments");
  const left = report.unscanned_members >= 2 ? "non analysés" : "non analysé";
  return ` Analyse partielle : ${members} d’archive ou de courriel ${left}${reason}.`;
}

function driveResultClass(report) {
  if (report.threats_found > 0) return "drive-result threats";
  return report.error === null && report.unscanned_members > 0 ? "drive-result partial" : "drive-result clean";
}

// `panel` is the state and actions of `useDrives`.
export function DrivePanel({ panel }) {
  const { drives, listFailure, status, switching, scanning, scanResult } = panel;
  return (
    <section class="panel glass drive-panel">
      <div class="panel-heading-row">
        <h2 class="panel-heading">🔌 Périphériques USB</h2>
        <button type="button" class="outline-button" onClick={panel.refresh}>
          🔄 Actualiser
        </button>
      </div>
      {listFailure !== null ? (
        <p class="drive-empty drive-list-failure">⛔ {listFailure}</p>
      ) : drives.length === 0 ? (
        <p class="drive-empty">
          Aucun périphérique amovible détecté. Connectez une clé USB puis actualisez.
        </p>
      ) : (
        <div class="drive-rows">
          {drives.map((drive, index) => (
            <DriveRow
              key={`${index}:${drive.key}`}
              drive={drive}
              switching={switching === drive.key}
              scanning={scanning === drive.key}
              actions={panel}
            />
          ))}
        </div>
      )}
      {status !== null && <div class="drive-status">{status}</div>}
      {scanResult !== null && (
        <div class={driveResultClass(scanResult)}>
          {driveScanText(scanResult, drives)}
        </div>
      )}
    </section>
  );
}

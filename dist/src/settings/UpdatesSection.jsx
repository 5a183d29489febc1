// "Mises à jour": the installed version, the check and, when the check found
// one, the newer version with a link to the download page when the build names
// one.

import { DOWNLOAD_PAGE } from "../settings.js";
import { intervalSentence } from "./settings_record.js";
import { SettingsRow, SettingsSection } from "./SettingsSection.jsx";

function CheckButton({ checking, onCheck }) {
  return (
    <button type="button" class="blue-outline-button" disabled={checking} onClick={onCheck}>
      {checking ? (
        <>
          <span class="settings-spin animate-spin" />
          Vérification…
        </>
      ) : (
        "🔄 Vérifier maintenant"
      )}
    </button>
  );
}

function Available({ version }) {
  return (
    <div class="update-available">
      <span class="update-available-glyph">⬆️</span>
      <div class="settings-row-text">
        <div class="update-available-title">Nouvelle version {version} disponible</div>
        <div class="settings-row-description">
          Téléchargez et installez la dernière version de TALVO Antivirus.
        </div>
      </div>
      {DOWNLOAD_PAGE !== "" && (
        <a class="download-link" href={DOWNLOAD_PAGE} target="_blank" rel="noreferrer noopener">
          ⬇️ Télécharger
        </a>
      )}
    </div>
  );
}

// `frequency` is the stored one: the interval in force.
export function UpdatesSection({ version, update, frequency }) {
  const interval = intervalSentence(frequency);
  const answered = update.message !== null;
  return (
    <SettingsSection icon="⬆️" colour="#3B82F6" title="Mises à jour">
      <SettingsRow
        title={`Version installée : ${version} · Édition Sorvane`}
        description={answered ? update.message : interval}
        note={answered ? interval : undefined}
      >
        <CheckButton checking={update.checking} onCheck={update.check} />
      </SettingsRow>
      {update.available !== null && <Available version={update.available} />}
    </SettingsSection>
  );
}

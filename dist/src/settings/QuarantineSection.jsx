// "Quarantaine": the retention in days, and the clear button, which asks first.

import { ClearConfirm } from "./ClearConfirm.jsx";
import { SettingsRow, SettingsSection } from "./SettingsSection.jsx";
import { useQuarantineClear } from "./use_settings_actions.js";
import { retentionNote } from "./use_settings_limits.js";

export function QuarantineSection({ settings }) {
  const clear = useQuarantineClear();
  return (
    <SettingsSection icon="🔒" colour="#F43F5E" title="Quarantaine">
      <SettingsRow
        title="Durée de rétention des fichiers"
        description="Les fichiers en quarantaine seront supprimés automatiquement après cette période."
        note={retentionNote(settings.record.quarantine_retention_days)}
      >
        <div class="retention">
          <input
            type="number"
            class="retention-field"
            aria-label="Durée de rétention"
            value={settings.retentionText}
            onInput={(event) => settings.changeRetention(event.currentTarget.value)}
          />
          <span class="retention-unit">jours</span>
        </div>
      </SettingsRow>
      <SettingsRow
        title="Gestion de la quarantaine"
        description="Supprime tous les fichiers actuellement en quarantaine."
        status={clear.status}
      >
        <button type="button" class="danger-button" onClick={clear.ask}>
          🗑️ Vider la quarantaine
        </button>
      </SettingsRow>
      {clear.asking && <ClearConfirm onCancel={clear.cancel} onConfirm={clear.confirm} />}
    </SettingsSection>
  );
}

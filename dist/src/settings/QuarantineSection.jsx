// "Quarantaine": the retention in days, and the clear button, which only
// plays its sound.

import { playSound } from "../sound.js";
import { SettingsRow, SettingsSection } from "./SettingsSection.jsx";

export function QuarantineSection({ settings }) {
  return (
    <SettingsSection icon="🔒" colour="#F43F5E" title="Quarantaine">
      <SettingsRow
        title="Durée de rétention des fichiers"
        description="Les fichiers en quarantaine seront supprimés automatiquement après cette période."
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
      >
        <button type="button" class="danger-button" onClick={() => playSound("warning", 0.4)}>
          🗑️ Vider la quarantaine
        </button>
      </SettingsRow>
    </SettingsSection>
  );
}

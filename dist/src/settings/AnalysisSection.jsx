// "Analyse": scan priority, update frequency and the scan switches.

import { FREQUENCIES, PRIORITIES } from "./settings_record.js";
import { RecordSwitch } from "./RecordSwitch.jsx";
import { SettingsRow, SettingsSection } from "./SettingsSection.jsx";
import { NO_RAISE } from "./use_settings_limits.js";

function Choice({ settings, field, choices, label }) {
  return (
    <select
      class="settings-list"
      aria-label={label}
      value={settings.record[field]}
      onChange={(event) => settings.change(field, event.currentTarget.value)}
    >
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value}>
          {choice.label}
        </option>
      ))}
    </select>
  );
}

export function AnalysisSection({ settings, limits }) {
  const raiseRefused = settings.record.scan_priority === "high" && limits.raise_priority === false;
  return (
    <SettingsSection icon="🔍" colour="#F59E0B" title="Analyse">
      <SettingsRow
        title="Priorité du processus de scan"
        description="Définit la priorité CPU allouée aux analyses."
        note={raiseRefused ? NO_RAISE : undefined}
      >
        <Choice settings={settings} field="scan_priority" choices={PRIORITIES} label="Priorité" />
      </SettingsRow>
      <SettingsRow
        title="Fréquence de vérification des mises à jour"
        description="À quelle fréquence vérifier si une nouvelle version du programme existe."
      >
        <Choice settings={settings} field="update_frequency" choices={FREQUENCIES} label="Fréquence" />
      </SettingsRow>
      <RecordSwitch
        settings={settings}
        field="scan_archives"
        title="Scanner les fichiers compressés"
        description="Analyse le contenu des archives ZIP, RAR, 7Z, etc."
      />
      <RecordSwitch
        settings={settings}
        field="scan_email"
        title="Scanner les pièces jointes email"
        description="Analyse automatiquement les fichiers joints aux emails."
      />
      <RecordSwitch
        settings={settings}
        field="heuristic"
        title="Analyse heuristique avancée"
        description="Détecte les menaces inconnues par analyse comportementale."
      />
    </SettingsSection>
  );
}

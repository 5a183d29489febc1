// "Avancé": the log export to a file chosen in the save dialog, and the tour.

import { SettingsRow, SettingsSection } from "./SettingsSection.jsx";
import { useLogExport } from "./use_settings_actions.js";

export function AdvancedSection({ onOpenTour }) {
  const logs = useLogExport();
  return (
    <SettingsSection icon="🔧" colour="#8B5CF6" title="Avancé">
      <SettingsRow
        title="Exporter les journaux d'événements"
        description="Exporte tous les logs de TALVO pour analyse ou support technique."
        status={logs.status}
      >
        <button type="button" class="blue-outline-button" onClick={logs.exportLogs}>
          📄 Exporter les logs
        </button>
      </SettingsRow>
      <SettingsRow title="Visite guidée" description="Revoir la présentation des fonctionnalités.">
        <button type="button" class="cyan-outline-button" onClick={onOpenTour}>
          🧭 Relancer
        </button>
      </SettingsRow>
    </SettingsSection>
  );
}

// "Avancé": the log export, which only plays its sound, and the tour.

import { playSound } from "../sound.js";
import { SettingsRow, SettingsSection } from "./SettingsSection.jsx";

export function AdvancedSection({ onOpenTour }) {
  return (
    <SettingsSection icon="🔧" colour="#8B5CF6" title="Avancé">
      <SettingsRow
        title="Exporter les journaux d'événements"
        description="Exporte tous les logs de TALVO pour analyse ou support technique."
      >
        <button type="button" class="blue-outline-button" onClick={() => playSound("success", 0.4)}>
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

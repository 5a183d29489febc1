// "Général": autostart and sounds act at once; the other switches edit the
// record.

import { ToggleSwitch } from "../protection/ToggleSwitch.jsx";
import { RecordSwitch } from "./RecordSwitch.jsx";
import { SettingsRow, SettingsSection } from "./SettingsSection.jsx";

const GREEN = "#10B981";

export function GeneralSection({ settings, autostart, onAutostart, sounds, onSounds }) {
  return (
    <SettingsSection icon="⚙️" colour="#22D3EE" title="Général">
      <SettingsRow
        title="Démarrer avec la session"
        description="Lance TALVO en priorité, dès l’ouverture de session."
        problem={autostart.problem}
      >
        <ToggleSwitch
          on={autostart.on === true}
          colour={GREEN}
          label="Démarrer avec la session"
          disabled={autostart.phase === "loading"}
          reason={autostart.phase === "loading" ? "Lecture de l’état…" : undefined}
          onToggle={onAutostart}
        />
      </SettingsRow>
      <RecordSwitch
        settings={settings}
        field="minimize_to_tray"
        title="Minimiser dans la barre des tâches"
        description="Réduit l'application dans la zone de notification au lieu de la fermer."
      />
      <RecordSwitch
        settings={settings}
        field="notifications"
        title="Afficher les notifications"
        description="Affiche des notifications du bureau lors de la détection de menaces."
      />
      <SettingsRow title="Activer les sons" description="Joue des sons lors des événements importants.">
        <ToggleSwitch on={sounds} label="Activer les sons" onToggle={onSounds} />
      </SettingsRow>
      <RecordSwitch
        settings={settings}
        field="auto_update"
        colour={GREEN}
        title="Mises à jour automatiques"
        description="Télécharge et installe automatiquement les mises à jour de la base virale."
      />
      <RecordSwitch
        settings={settings}
        field="anonymous_stats"
        title="Envoyer des statistiques anonymes"
        description="Aide à améliorer TALVO en envoyant des données d'utilisation anonymes."
      />
    </SettingsSection>
  );
}

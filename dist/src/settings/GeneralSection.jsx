// "Général": autostart and sounds act at once; the other switches edit the
// record, except the two that stand for what this host does not do.

import { ToggleSwitch } from "../protection/ToggleSwitch.jsx";
import { RecordSwitch, UnavailableSwitch } from "./RecordSwitch.jsx";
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
      <UnavailableSwitch
        colour={GREEN}
        title="Mises à jour automatiques"
        description="TALVO vérifie les mises à jour et vous prévient quand une version sort."
        reason="Non disponible ici : rien n’est téléchargé ni installé automatiquement sur ce système."
      />
      <UnavailableSwitch
        title="Envoyer des statistiques anonymes"
        description="Aucune statistique n'est envoyée."
        reason="Rien n’est collecté ni envoyé : TALVO ne comporte aucun envoi de statistiques."
      />
    </SettingsSection>
  );
}

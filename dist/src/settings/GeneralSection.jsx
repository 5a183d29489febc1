// "Général": autostart and sounds act at once; the other switches edit the
// record, except the two that stand for what this host does not do.

import { ToggleSwitch } from "../protection/ToggleSwitch.jsx";
import { RecordSwitch, UnavailableSwitch } from "./RecordSwitch.jsx";
import { SettingsRow, SettingsSection } from "./SettingsSection.jsx";
import { NO_TRAY } from "./use_settings_limits.js";

const GREEN = "#10B981";

function TraySwitch({ settings, limits }) {
  const title = "Minimiser dans la barre des tâches";
  const description = "Réduit l'application dans la zone de notification au lieu de la fermer.";
  if (limits.tray_shown === false) {
    return <UnavailableSwitch title={title} description={description} reason={NO_TRAY} />;
  }
  return <RecordSwitch settings={settings} field="minimize_to_tray" title={title} description={description} />;
}

export function GeneralSection({ settings, limits, autostart, onAutostart, sounds, onSounds }) {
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
      <TraySwitch settings={settings} limits={limits} />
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

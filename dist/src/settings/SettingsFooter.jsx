// The save message, discard and save buttons, and the about panel.

export function SettingsFooter({ message, unsaved, onDiscard, onSave }) {
  return (
    <div class="settings-footer">
      {message === null && unsaved && (
        <span class="unsaved-message" role="status">
          ● Modifications non enregistrées
        </span>
      )}
      {message !== null && (
        <span class={`save-message ${message.ok ? "ok" : "failed"}`} role="status">
          {message.ok ? "✓ " : "⚠ "}
          {message.text}
        </span>
      )}
      <button type="button" class="discard-button" onClick={onDiscard}>
        🔄 Annuler les modifications
      </button>
      <button type="button" class="save-button shadow-neonGreen" onClick={onSave}>
        💾 Enregistrer les paramètres
      </button>
    </div>
  );
}

export function AboutPanel({ version }) {
  return (
    <div class="about-panel glass">
      <div class="about-logo">🛡</div>
      <div class="about-name">
        TALVO <span class="about-word">Antivirus</span>
      </div>
      <div class="about-version">Version {version} · Édition Sorvane</div>
      <div class="about-mark">TALVO ANTIVIRUS</div>
    </div>
  );
}

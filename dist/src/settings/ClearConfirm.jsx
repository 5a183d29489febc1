// The confirmation asked before the quarantine is emptied.

export function ClearConfirm({ onCancel, onConfirm }) {
  return (
    <div class="settings-confirm-layer" onClick={onCancel}>
      <div
        class="settings-confirm glass"
        role="dialog"
        aria-label="Vider la quarantaine"
        onClick={(event) => event.stopPropagation()}
      >
        <div class="settings-confirm-title">🗑️ Vider la quarantaine ?</div>
        <p class="settings-confirm-text">
          Tous les fichiers en quarantaine seront supprimés définitivement : ils ne pourront plus être
          restaurés.
        </p>
        <div class="settings-confirm-buttons">
          <button type="button" class="settings-confirm-cancel" onClick={onCancel}>
            Annuler
          </button>
          <button type="button" class="danger-button" onClick={onConfirm}>
            Vider
          </button>
        </div>
      </div>
    </div>
  );
}

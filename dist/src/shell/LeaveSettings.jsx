// Asked when the user leaves the settings page with edits not saved yet:
// save them, drop them, or stay.

import { RootLayer } from "../common/RootLayer.jsx";

export function LeaveSettings({ saving, onSave, onDrop, onStay }) {
  return (
    <RootLayer>
      <div class="settings-confirm-layer" onClick={onStay}>
        <div
          class="settings-confirm glass"
          role="dialog"
          aria-label="Modifications non enregistrées"
          onClick={(event) => event.stopPropagation()}
        >
          <div class="settings-confirm-title">⚠️ Modifications non enregistrées</div>
          <p class="settings-confirm-text">
            Des paramètres ont été modifiés sans être enregistrés. Les enregistrer avant de quitter la
            page ?
          </p>
          <div class="settings-confirm-buttons">
            <button type="button" class="settings-confirm-cancel leave-stay" onClick={onStay}>
              Rester
            </button>
            <button type="button" class="settings-confirm-cancel leave-drop" onClick={onDrop}>
              Ne pas enregistrer
            </button>
            <button type="button" class="save-button leave-save" disabled={saving} onClick={onSave}>
              {saving ? "Enregistrement…" : "💾 Enregistrer"}
            </button>
          </div>
        </div>
      </div>
    </RootLayer>
  );
}

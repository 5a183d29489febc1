// Asked when the user leaves the settings page with edits not saved yet:
// save them, drop them, or stay.

import { ConfirmLayer } from "../common/ConfirmLayer.jsx";

export function LeaveSettings({ saving, onSave, onDrop, onStay }) {
  return (
    <ConfirmLayer
      compact
      label="Modifications non enregistrées"
      title="⚠️ Modifications non enregistrées"
      text="Des paramètres ont été modifiés sans être enregistrés. Les enregistrer avant de quitter la page ?"
      buttons={[
        { text: "Rester", class: "confirm-cancel leave-stay", onClick: onStay },
        { text: "Ne pas enregistrer", class: "confirm-cancel leave-drop", onClick: onDrop },
        {
          text: saving ? "Enregistrement…" : "💾 Enregistrer",
          class: "save-button leave-save",
          disabled: saving,
          onClick: onSave,
        },
      ]}
      onCancel={onStay}
    />
  );
}

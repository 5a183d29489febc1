// The confirmation asked before the quarantine is emptied.

import { ConfirmLayer } from "../common/ConfirmLayer.jsx";

export function ClearConfirm({ onCancel, onConfirm }) {
  return (
    <ConfirmLayer
      compact
      label="Vider la quarantaine"
      title="🗑️ Vider la quarantaine ?"
      text="Tous les fichiers en quarantaine seront supprimés définitivement : ils ne pourront plus être restaurés."
      buttons={[
        { text: "Annuler", class: "confirm-cancel", onClick: onCancel },
        { text: "Vider", class: "danger-button", onClick: onConfirm },
      ]}
      onCancel={onCancel}
    />
  );
}

// The question before an application is closed: which program, how many of
// its processes and the first command lines, so that the user sees what ends.

import { ConfirmLayer } from "../common/ConfirmLayer.jsx";
import { counted, plural } from "../format.js";

export function closeQuestion(row) {
  const more = row.count - row.commands.length;
  return {
    title: `Fermer « ${row.name} » ?`,
    text: `${counted(row.count, "processus", "processus")} de ce programme ${plural(row.count, "sera arrêté. Ce qu’il n’a pas enregistré", "seront arrêtés. Ce qu’ils n’ont pas enregistré")} sera perdu.`,
    commands: row.commands,
    more: more > 0 ? `… et ${counted(more, "autre", "autres")}.` : null,
  };
}

export function CloseDialog({ row, onCancel, onClose }) {
  const question = closeQuestion(row);
  const items = question.commands.map((command, index) => ({ key: index, content: command, title: command }));
  return (
    <ConfirmLayer
      label={question.title}
      glyph="⚠️"
      title={question.title}
      text={question.text}
      list={{ class: "close-commands mono", itemClass: "close-command", items }}
      buttons={[
        { text: "Annuler", class: "confirm-cancel", onClick: onCancel },
        { text: "Fermer", class: "confirm-launch close-confirm", onClick: onClose },
      ]}
      onCancel={onCancel}
      extraClass="close-question"
    >
      {question.more !== null && <p class="close-more">{question.more}</p>}
    </ConfirmLayer>
  );
}

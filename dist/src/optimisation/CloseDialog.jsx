// The question before an application is closed: which program, how many of
// its processes and the first command lines, so that the user sees what ends.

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
  return (
    <div class="confirm-layer" onClick={onCancel}>
      <div
        class="confirm-panel glass close-question"
        role="dialog"
        aria-label={question.title}
        onClick={(event) => event.stopPropagation()}
      >
        <div class="confirm-head">
          <span class="confirm-glyph">⚠️</span>
          <span class="confirm-title">{question.title}</span>
        </div>
        <p class="confirm-advice">{question.text}</p>
        <ul class="close-commands mono">
          {question.commands.map((command, index) => (
            <li key={index} class="close-command" title={command}>
              {command}
            </li>
          ))}
        </ul>
        {question.more !== null && <p class="close-more">{question.more}</p>}
        <div class="confirm-buttons">
          <button type="button" class="confirm-cancel" onClick={onCancel}>
            Annuler
          </button>
          <button type="button" class="confirm-launch close-confirm" onClick={onClose}>
            Fermer
          </button>
        </div>
      </div>
    </div>
  );
}

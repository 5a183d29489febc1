// The confirmation of a run: the ticked tasks, the advice and warning they
// call for, and the deep-clean box when temporary files are cleaned.

import { ConfirmLayer } from "../common/ConfirmLayer.jsx";

export function ConfirmDialog({ tasks, deep, onDeep, onCancel, onLaunch }) {
  const temp = tasks.some((task) => task.key === "temp");
  const recycle = tasks.some((task) => task.key === "recycle");
  const items = tasks.map((task) => ({
    key: task.key,
    content: (
      <>
        {task.icon} {task.name}
        <span class="confirm-tag"> — {task.tag}</span>
      </>
    ),
  }));
  return (
    <ConfirmLayer
      label="Lancer l’optimisation"
      glyph="⚡"
      title="Lancer l’optimisation"
      list={{ class: "confirm-tasks", itemClass: "confirm-task", items }}
      buttons={[
        { text: "Annuler", class: "confirm-cancel", onClick: onCancel },
        { text: "Lancer", class: "confirm-launch", onClick: onLaunch },
      ]}
      onCancel={onCancel}
    >
      {temp && (
        <p class="confirm-text confirm-advice">
          Fermez de préférence les programmes inutilisés : un fichier temporaire encore ouvert ne peut pas être
          supprimé. Les fichiers lus, modifiés ou créés depuis moins de 24 h et ceux d’un autre utilisateur
          restent aussi. Ils sont simplement laissés en place — aucun programme n’est fermé et rien n’est perdu.
        </p>
      )}
      {recycle && (
        <p class="confirm-text confirm-warning">
          La corbeille sera vidée définitivement : vérifiez qu’elle ne contient rien d’utile.
        </p>
      )}
      {temp && (
        <label class="confirm-deep">
          <input type="checkbox" checked={deep} onChange={(event) => onDeep(event.currentTarget.checked)} />
          <span>
            <span class="confirm-deep-label">Nettoyage approfondi (administrateur)</span>
            <span class="confirm-deep-text">
              Vide aussi le dossier temporaire du système et les rapports d’erreurs. Le système vous demandera
              l’autorisation.
            </span>
          </span>
        </label>
      )}
    </ConfirmLayer>
  );
}

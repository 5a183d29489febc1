// The confirmation of a run: the ticked tasks, the advice and warning they
// call for, and the deep-clean box when temporary files are cleaned.

export function ConfirmDialog({ tasks, deep, onDeep, onCancel, onLaunch }) {
  const temp = tasks.some((task) => task.key === "temp");
  const recycle = tasks.some((task) => task.key === "recycle");
  return (
    <div class="confirm-layer" onClick={onCancel}>
      <div
        class="confirm-panel glass"
        role="dialog"
        aria-label="Lancer l’optimisation"
        onClick={(event) => event.stopPropagation()}
      >
        <div class="confirm-head">
          <span class="confirm-glyph">⚡</span>
          <span class="confirm-title">Lancer l’optimisation</span>
        </div>
        <ul class="confirm-tasks">
          {tasks.map((task) => (
            <li key={task.key} class="confirm-task">
              {task.icon} {task.name}
              <span class="confirm-tag"> — {task.tag}</span>
            </li>
          ))}
        </ul>
        {temp && (
          <p class="confirm-advice">
            Fermez de préférence les programmes inutilisés : un fichier temporaire encore ouvert ne peut pas être
            supprimé. Il est simplement laissé en place — aucun programme n’est fermé et rien n’est perdu.
          </p>
        )}
        {recycle && (
          <p class="confirm-warning">
            La corbeille sera vidée définitivement : vérifiez qu’elle ne contient rien d’utile.
          </p>
        )}
        {temp && (
          <label class="confirm-deep">
            <input type="checkbox" checked={deep} onChange={(event) => onDeep(event.currentTarget.checked)} />
            <span>
              <span class="confirm-deep-label">Nettoyage approfondi (administrateur)</span>
              <span class="confirm-deep-text">
                Vide aussi les dossiers système. Le système vous demandera l’autorisation.
              </span>
            </span>
          </label>
        )}
        <div class="confirm-buttons">
          <button type="button" class="confirm-cancel" onClick={onCancel}>
            Annuler
          </button>
          <button type="button" class="confirm-launch" onClick={onLaunch}>
            Lancer
          </button>
        </div>
      </div>
    </div>
  );
}

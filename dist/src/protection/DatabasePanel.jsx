// "Règles intégrées": the rules ship inside the program, so the only check
// there is asks whether a newer version of the program exists.

export function DatabasePanel({ checking, message, onCheck }) {
  return (
    <div class="database-panel glass">
      <div class="database-icon">💾</div>
      <div class="database-text">
        <div class="database-title">Les règles de détection sont intégrées au programme</div>
        <div class="database-message">
          {message ??
            "Elles changent avec la version du programme : vérifiez si une version plus récente existe."}
        </div>
      </div>
      <button
        type="button"
        class="protection-update-button shadow-neonGreen"
        disabled={checking}
        onClick={onCheck}
      >
        {checking ? (
          <>
            <span class="protection-spin animate-spin" />
            Vérification…
          </>
        ) : (
          "🔄 Vérifier la version"
        )}
      </button>
    </div>
  );
}

// "Base de Données Virale": the update check and its message.

export function DatabasePanel({ checking, message, onCheck }) {
  return (
    <div class="database-panel glass">
      <div class="database-icon">💾</div>
      <div class="database-text">
        <div class="database-title">Maintenez votre base de données à jour</div>
        <div class="database-message">
          {message ?? "Une base à jour garantit une protection optimale contre les dernières menaces."}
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
          "🔄 Mettre à Jour"
        )}
      </button>
    </div>
  );
}

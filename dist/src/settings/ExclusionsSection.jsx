// "Exclusions": typed or chosen folders, each saved at once.

import { SettingsSection } from "./SettingsSection.jsx";

function ExclusionRow({ path, onRemove }) {
  return (
    <div class="exclusion-row">
      <span class="exclusion-glyph">📁</span>
      <span class="exclusion-path mono">{path}</span>
      <button type="button" class="exclusion-remove" title="Retirer" onClick={onRemove}>
        ❌
      </button>
    </div>
  );
}

export function ExclusionsSection({ settings }) {
  const exclusions = settings.record.exclusions;
  return (
    <SettingsSection icon="🚫" colour="#10B981" title="Exclusions">
      <div class="exclusion-entry">
        <div class="settings-row-description">Les fichiers et dossiers exclus ne seront pas analysés.</div>
        <div class="exclusion-controls">
          <input
            type="text"
            class="search-field exclusion-field"
            placeholder="/chemin/à/exclure"
            value={settings.exclusionText}
            onInput={(event) => settings.setExclusionText(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") settings.addExclusion();
            }}
          />
          <button type="button" class="outline-button" onClick={settings.browse}>
            📂 Parcourir…
          </button>
          <button type="button" class="green-button" onClick={settings.addExclusion}>
            ➕ Ajouter
          </button>
        </div>
      </div>
      {exclusions.length === 0 ? (
        <div class="exclusion-none">Aucune exclusion : tout est analysé.</div>
      ) : (
        exclusions.map((path, index) => (
          <ExclusionRow key={`${index}:${path}`} path={path} onRemove={() => settings.removeExclusion(index)} />
        ))
      )}
    </SettingsSection>
  );
}

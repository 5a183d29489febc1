// The folders real-time protection watches, as its last start reported them,
// so that the user sees where new and changed files are analysed; a folder
// the user excluded since is told as such, since nothing in it is analysed.

export function WatchedFolders({ folders, excluded = [] }) {
  if (folders.length === 0) return null;
  return (
    <div class="realtime-folders">
      <span class="realtime-folders-title">📁 Dossiers surveillés :</span>
      <ul>
        {folders.map((folder) => (
          <li key={folder} class={excluded.includes(folder) ? "excluded" : undefined}>
            <span class="mono">{folder}</span>
            {excluded.includes(folder) && (
              <span class="realtime-folder-excluded"> — exclu (Paramètres → Exclusions) : non analysé</span>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

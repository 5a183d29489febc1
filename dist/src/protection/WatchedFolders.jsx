// The folders real-time protection watches, as its last start reported them,
// so that the user sees where new and changed files are analysed.

export function WatchedFolders({ folders }) {
  if (folders.length === 0) return null;
  return (
    <div class="realtime-folders">
      <span class="realtime-folders-title">📁 Dossiers surveillés :</span>
      <ul>
        {folders.map((folder) => (
          <li key={folder} class="mono">
            {folder}
          </li>
        ))}
      </ul>
    </div>
  );
}

// The folders that scans and real-time protection leave out by design, by
// name, in one line where they apply: the native side answers the names it
// leaves out. A list that cannot be had is said with its reason.

import { list, text } from "./records.js";
import { useLoad } from "./use_load.js";

function readNames(answer) {
  return list(answer).map(text).filter((name) => name !== "");
}

export function SkippedFolders({ lead }) {
  const [load] = useLoad("skipped_folders", readNames);
  if (load.phase === "loading") return null;
  const names = load.phase === "ready" ? load.data.join(", ") : `liste indisponible : ${load.error}`;
  return (
    <p class="skipped-folders" role="note">
      📁 {lead} : <span class="mono">{names}</span>
    </p>
  );
}

// The settings edits that are not saved yet. They live outside the page, so
// that a change of page (the shell moving the window to a scan, a tray
// action) does not drop them; the shell asks before the user leaves them.

import { buildRecord } from "./settings_record.js";

let draft = null; // { record, retentionText, stored }
let saveEdits = null; // the mounted page's save, which answers true on success

export function sameRecord(one, other) {
  return JSON.stringify(buildRecord(one)) === JSON.stringify(buildRecord(other));
}

// Kept only while it differs from what the native side stored.
export function keepDraft(record, retentionText, stored) {
  const edited = !sameRecord(record, stored) || retentionText !== String(record.quarantine_retention_days);
  draft = edited ? { record, retentionText, stored } : null;
}

export function currentDraft() {
  return draft;
}

export function dropDraft() {
  draft = null;
}

export function hasUnsavedSettings() {
  return draft !== null;
}

// The page hands over its save while it is mounted.
export function setDraftSaver(save) {
  saveEdits = save;
}

export async function saveDraft() {
  return saveEdits !== null ? saveEdits() : false;
}

// The edited Settings record: loaded at mount, saved whole by the save button
// and at once when an exclusion is added or removed. A failed save keeps every
// edit and the exclusion text typed. Edits not saved yet outlive the page
// (settings_draft.js) and are shown again at the next visit over the stored
// values.

import { useEffect, useRef, useState } from "preact/hooks";
import { failureText, invoke, openDialog } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { currentDraft, keepDraft, setDraftSaver } from "./settings_draft.js";
import { applyRecord, buildRecord, DEFAULT_RECORD, retentionOf } from "./settings_record.js";

const SAVE_FAILED = "Enregistrement impossible.";
const DIALOG = { title: "Choisir un dossier à exclure", directory: true, multiple: false };

export function useSettings() {
  const mounted = useMounted();
  const kept = currentDraft();
  const [record, setRecord] = useState(kept?.record ?? DEFAULT_RECORD);
  // What the native side holds and acts on, as it last answered.
  const [stored, setStored] = useState(kept?.stored ?? DEFAULT_RECORD);
  const [retentionText, setRetentionText] = useState(
    kept?.retentionText ?? String(DEFAULT_RECORD.quarantine_retention_days),
  );
  const [exclusionText, setExclusionText] = useState("");
  const [message, setMessage] = useState(null);
  // The record, its retention text and the stored record as they stand now,
  // for saves started from a stale render and for the draft.
  const current = useRef(record);
  const currentText = useRef(retentionText);
  const currentStored = useRef(stored);
  // Raised by every answer taken: a load answered after a save is older.
  const answers = useRef(0);

  const remember = (next, textValue, storedValue) => {
    current.current = next;
    currentText.current = textValue;
    currentStored.current = storedValue;
    setRecord(next);
    setRetentionText(textValue);
    setStored(storedValue);
    keepDraft(next, textValue, storedValue);
  };

  // The page shows the stored record, with the values applied.
  const take = (answer) => {
    answers.current += 1;
    const next = applyRecord(current.current, answer);
    remember(next, String(next.quarantine_retention_days), next);
  };

  // `keepEdits`: at mount, edits kept from an earlier visit stay over the
  // stored values, which become the baseline they are compared with.
  const load = (keepEdits) => {
    const asked = answers.current;
    return invoke("get_settings").then(
      (answer) => {
        if (!mounted.current || answers.current !== asked) return;
        if (!keepEdits || currentDraft() === null) {
          take(answer);
          return;
        }
        answers.current += 1;
        const storedValue = applyRecord(currentStored.current, answer);
        remember(current.current, currentText.current, storedValue);
      },
      () => {},
    );
  };

  useEffect(() => {
    load(true);
  }, []);

  const change = (field, value) =>
    remember({ ...current.current, [field]: value }, currentText.current, currentStored.current);

  const changeRetention = (textValue) =>
    remember(
      { ...current.current, quarantine_retention_days: retentionOf(textValue) },
      textValue,
      currentStored.current,
    );

  // True when the native side stored the record.
  const save = async (replaced, loud) => {
    try {
      const answer = await invoke("save_settings", { value: buildRecord(current.current, replaced) });
      if (!mounted.current) {
        // Saved after the page was left: nothing of it is unsaved any more.
        const saved = applyRecord(current.current, answer);
        keepDraft(saved, String(saved.quarantine_retention_days), saved);
        return true;
      }
      take(answer);
      if (loud) {
        playSound("success", 0.5);
        setMessage({ ok: true, text: "Paramètres enregistrés." });
      }
      return true;
    } catch (failure) {
      playSound("error", 0.4);
      const textValue = failureText(failure);
      if (mounted.current) setMessage({ ok: false, text: textValue !== "" ? textValue : SAVE_FAILED });
      return false;
    }
  };

  const addExclusion = async (source) => {
    const entry = source.trim();
    if (entry === "") return;
    if (!(await save({ exclusions: [...current.current.exclusions, entry] }, false))) return;
    if (!mounted.current) return;
    playSound("notification", 0.3);
    setExclusionText("");
    setMessage({ ok: true, text: `Exclusion enregistrée : ${entry}` });
  };

  const browse = async () => {
    let chosen;
    try {
      chosen = await openDialog(DIALOG);
    } catch {
      return;
    }
    if (typeof chosen === "string") await addExclusion(chosen);
  };

  const removeExclusion = (index) =>
    save({ exclusions: current.current.exclusions.filter((_, at) => at !== index) }, false);

  const discard = () => {
    setMessage(null);
    playSound("warning", 0.35);
    load(false);
  };

  // The shell saves through the mounted page before the user leaves it.
  useEffect(() => {
    setDraftSaver(() => save({}, true));
    return () => setDraftSaver(null);
  }, []);

  return {
    record,
    stored,
    unsaved: currentDraft() !== null,
    retentionText,
    exclusionText,
    message,
    change,
    changeRetention,
    setExclusionText,
    save: () => save({}, true),
    addExclusion: () => addExclusion(exclusionText),
    browse,
    removeExclusion,
    discard,
  };
}

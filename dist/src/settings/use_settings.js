// The edited Settings record: loaded at mount, saved whole by the save button
// and at once when an exclusion is added or removed. A failed save keeps every
// edit and the exclusion text typed.

import { useEffect, useRef, useState } from "preact/hooks";
import { failureText, invoke, openDialog } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { applyRecord, buildRecord, DEFAULT_RECORD, retentionOf } from "./settings_record.js";

const SAVE_FAILED = "Enregistrement impossible.";
const DIALOG = { title: "Choisir un dossier à exclure", directory: true, multiple: false };

export function useSettings() {
  const mounted = useMounted();
  const [record, setRecord] = useState(DEFAULT_RECORD);
  // What the native side holds and acts on, as it last answered.
  const [stored, setStored] = useState(DEFAULT_RECORD);
  const [retentionText, setRetentionText] = useState(String(DEFAULT_RECORD.quarantine_retention_days));
  const [exclusionText, setExclusionText] = useState("");
  const [message, setMessage] = useState(null);
  // The record as it stands now, for saves started from a stale render.
  const current = useRef(record);
  current.current = record;

  const take = (answer) => {
    const next = applyRecord(current.current, answer);
    current.current = next;
    setRecord(next);
    setStored(next);
    setRetentionText(String(next.quarantine_retention_days));
  };

  const load = () =>
    invoke("get_settings").then(
      (answer) => mounted.current && take(answer),
      () => {},
    );

  useEffect(() => {
    load();
  }, []);

  const change = (field, value) => {
    const next = { ...current.current, [field]: value };
    current.current = next;
    setRecord(next);
  };

  const changeRetention = (textValue) => {
    setRetentionText(textValue);
    change("quarantine_retention_days", retentionOf(textValue));
  };

  // True when the native side stored the record.
  const save = async (replaced, loud) => {
    try {
      const answer = await invoke("save_settings", { value: buildRecord(current.current, replaced) });
      if (!mounted.current) return true;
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
    load();
  };

  return {
    record,
    stored,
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

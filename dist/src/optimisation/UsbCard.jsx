// The USB write-protection card: tick several removable drives and protect or
// release them in one request. Props: invoke(command, args) → Promise, the
// bridge call; listen(event, handler) → the function that stops listening,
// or a promise of it; playSound(name, volume).

import { useEffect, useRef, useState } from "preact/hooks";
import "./usb_card.css";
import {
  keepListed,
  mountsToChange,
  outcomeLine,
  selectedDrives,
  selectionText,
  shortMount,
  sizeLabel,
  stateChip,
} from "./usb_card_rules.js";

const RELOAD_MS = 5000;

function failureOf(error) {
  return typeof error === "string" ? error : String(error?.message ?? error);
}

export default function UsbCard({ invoke, listen, playSound }) {
  const [drives, setDrives] = useState(null);
  const [selection, setSelection] = useState([]);
  const [busy, setBusy] = useState(false);
  const [outcomes, setOutcomes] = useState(null);
  const [error, setError] = useState(null);
  // The listing's own failure text: the drives are then unknown, not none.
  const [listFailure, setListFailure] = useState(null);
  const live = useRef(true);

  function reload() {
    invoke("list_usb").then(
      (answer) => {
        if (!live.current) return;
        const list = Array.isArray(answer) ? answer : [];
        setDrives(list);
        setListFailure(null);
        setSelection((current) => keepListed(current, list));
      },
      (failure) => {
        if (!live.current) return;
        setDrives([]);
        setListFailure(failureOf(failure));
      },
    );
  }

  useEffect(() => {
    live.current = true;
    reload();
    const timer = setInterval(reload, RELOAD_MS);
    const stop = listen ? listen("usb_changed", reload) : null;
    return () => {
      live.current = false;
      clearInterval(timer);
      // The bridge hands the remover over through a promise.
      Promise.resolve(stop).then((remove) => typeof remove === "function" && remove());
    };
  }, []);

  function toggle(key) {
    setSelection((current) =>
      current.includes(key) ? current.filter((k) => k !== key) : [...current, key],
    );
  }

  async function change(enable) {
    const mounts = mountsToChange(drives, selection, enable);
    if (mounts.length === 0) return;
    setBusy(true);
    setOutcomes(null);
    setError(null);
    try {
      const answer = await invoke("usb_write_protect", { mounts, enable });
      const items = Array.isArray(answer) ? answer : [];
      if (!live.current) return;
      setOutcomes(items);
      setSelection([]);
      playSound?.(items.every((item) => item.ok) ? "success" : "error", 0.45);
    } catch (failure) {
      if (!live.current) return;
      setError(failureOf(failure));
      playSound?.("error", 0.45);
    } finally {
      if (live.current) {
        setBusy(false);
        reload();
      }
    }
  }

  const chosen = selectedDrives(drives, selection);
  const canProtect = chosen.some((drive) => !drive.write_protected);
  const canRelease = chosen.some((drive) => drive.write_protected);

  return (
    <section class="glass usb-card">
      <header class="usb-card-head">
        <div class="usb-card-icon">🔒</div>
        <div>
          <h3>Protection écriture USB</h3>
          <p>
            Cochez les clés à protéger : on peut les ouvrir et lire leurs fichiers, mais plus rien y
            ajouter, modifier ni supprimer — pas même un virus. Réversible ici.
          </p>
        </div>
      </header>
      {listFailure !== null ? (
        <p class="usb-card-empty usb-card-list-failure">⛔ {listFailure}</p>
      ) : drives === null ? (
        <p class="usb-card-searching">
          <span class="usb-card-spinner" /> Recherche des clés…
        </p>
      ) : drives.length === 0 ? (
        <p class="usb-card-empty">Aucune clé USB ni carte mémoire branchée.</p>
      ) : (
        <ul class="usb-card-list">
          {drives.map((drive) => {
            const chip = stateChip(drive);
            return (
              <li key={drive.key}>
                <label class="usb-card-row">
                  <input
                    type="checkbox"
                    checked={selection.includes(drive.key)}
                    disabled={busy}
                    onChange={() => toggle(drive.key)}
                  />
                  <span class="usb-card-mount" title={drive.mount}>{shortMount(drive.mount)}</span>
                  <span class="usb-card-name">
                    <span class="usb-card-label">{drive.name}</span>
                    <span class="usb-card-size">
                      {sizeLabel(drive.total_gb)}
                      {drive.protect_pending ? " · retirez puis rebranchez la clé pour appliquer" : ""}
                    </span>
                  </span>
                  <span class={`usb-card-chip ${chip.tone}`}>{chip.label}</span>
                </label>
              </li>
            );
          })}
        </ul>
      )}
      {drives && drives.length > 0 && (
        <footer class="usb-card-foot">
          <button class="usb-card-protect" disabled={busy || !canProtect} onClick={() => change(true)}>
            {busy ? "En cours…" : "Protéger la sélection"}
          </button>
          <button class="usb-card-release" disabled={busy || !canRelease} onClick={() => change(false)}>
            Retirer la protection
          </button>
          <span class="usb-card-count">{selectionText(selection.length)}</span>
        </footer>
      )}
      {(error || (outcomes && outcomes.length > 0)) && (
        <div class="usb-card-outcomes">
          {error && <p class="usb-card-error">{error}</p>}
          {(outcomes ?? []).map((item, index) => {
            const line = outcomeLine(item);
            return (
              <p key={index} class={`usb-card-outcome ${line.tone}`}>
                {line.glyph}
                {item.message}
              </p>
            );
          })}
        </div>
      )}
    </section>
  );
}

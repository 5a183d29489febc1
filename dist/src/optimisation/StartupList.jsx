// "🚀 Programmes au démarrage": each entry shows the name it gives itself, and
// why the session does not start it where it does not; its switch shows the
// wanted state at once and turns back when the change fails.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { isOwnEntry, locationWord, readStartup, sameEntry } from "./list_records.js";
import { ListBody, ListPanel } from "./ListParts.jsx";

function StartupSwitch({ on, onToggle }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on ? "true" : "false"}
      class={`startup-switch${on ? " on" : ""}`}
      title={on ? "Désactiver au démarrage" : "Réactiver au démarrage"}
      onClick={onToggle}
    >
      <span class="startup-knob" />
    </button>
  );
}

function StartupRow({ entry, onToggle }) {
  const own = isOwnEntry(entry);
  return (
    <div class="item-row startup-row">
      <div class={`item-square${own ? " own" : ""}`}>{own ? "🛡️" : "🚀"}</div>
      <div class="item-words">
        <div class="item-title">
          <span class="item-name">{entry.display}</span>
          {own && <span class="badge badge-own">Protégé</span>}
          {!own && !entry.can_toggle && !entry.reason && <span class="badge badge-system">Système · admin</span>}
        </div>
        <div class="item-detail mono" title={entry.command}>
          {locationWord(entry.location)} · {entry.command}
        </div>
        {entry.reason && <div class="item-detail startup-reason">{entry.reason}</div>}
      </div>
      {entry.can_toggle ? (
        <StartupSwitch on={entry.enabled} onToggle={() => onToggle(entry)} />
      ) : (
        <span class={`startup-state${entry.enabled ? " on" : ""}`}>{entry.enabled ? "Activé" : "Désactivé"}</span>
      )}
    </div>
  );
}

export function StartupList() {
  const mounted = useMounted();
  const [load, setLoad] = useState({ phase: "loading" });

  useEffect(() => {
    invoke("list_startup").then(
      (answer) => mounted.current && setLoad({ phase: "ready", rows: readStartup(answer) }),
      (failure) => mounted.current && setLoad({ phase: "failed", error: failureText(failure) }),
    );
  }, []);

  const setState = (entry, enabled) =>
    setLoad((current) => ({
      ...current,
      rows: current.rows.map((row) => (sameEntry(row, entry) ? { ...row, enabled } : row)),
    }));

  const toggle = async (entry) => {
    if (!entry.can_toggle) return;
    const wanted = !entry.enabled;
    setState(entry, wanted);
    try {
      await invoke("set_startup", { name: entry.key, location: entry.location, enable: wanted });
      playSound(wanted ? "success" : "notification", 0.4);
    } catch {
      if (mounted.current) setState(entry, entry.enabled);
      playSound("error", 0.4);
    }
  };

  return (
    <section class="optim-section">
      <h2 class="optim-heading">🚀 Programmes au démarrage</h2>
      <p class="optim-note">
        Désactivez les programmes superflus pour accélérer l’ouverture de la session. TALVO Antivirus reste protégé.
      </p>
      <ListPanel name="startup-list">
        <ListBody
          load={load}
          loadingText=" Lecture des programmes au démarrage…"
          emptyText="Aucun programme au démarrage détecté."
        >
          {load.rows?.map((entry) => (
            <StartupRow key={`${entry.location}\n${entry.key}`} entry={entry} onToggle={toggle} />
          ))}
        </ListBody>
      </ListPanel>
    </section>
  );
}

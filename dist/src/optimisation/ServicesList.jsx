// "⚙️ Services": stop a service, or put back one that the program stopped.
// Changes never overlap; each one reloads the list.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { frInteger } from "../format.js";
import { playSound } from "../sound.js";
import { textOf } from "../text.js";
import { readServices, serviceState } from "./list_records.js";
import { ListBody, ListPanel } from "./ListParts.jsx";

function ServiceRow({ service, busy, anyBusy, onChange }) {
  const showsMemory = service.running && service.mem_mb > 0;
  const hasButton = service.running || service.stopped_by_talvo;
  const putBack = service.stopped_by_talvo;
  return (
    <div class="item-row service-row">
      <div class="item-square">{service.kind === "windows" ? "🪟" : "📦"}</div>
      <div class="item-words">
        <div class="item-title">
          <span class="item-name">{service.display}</span>
          <span class={`badge ${service.running ? "badge-running" : "badge-stopped"}`}>{serviceState(service)}</span>
          {service.kind === "tiers" && <span class="badge badge-system">Autre logiciel</span>}
        </div>
        {service.description !== "" && <div class="service-description">{service.description}</div>}
      </div>
      <div class="service-memory mono" title={showsMemory && service.shared ? "Processus partagé avec d’autres services" : undefined}>
        {showsMemory ? `${frInteger(service.mem_mb)} Mo${service.shared ? "*" : ""}` : ""}
      </div>
      {hasButton && (
        <button
          type="button"
          class={putBack ? "item-button put-back" : "item-button stop"}
          disabled={anyBusy}
          onClick={() => onChange(service)}
        >
          {busy ? "…" : putBack ? "Réactiver" : "Arrêter"}
        </button>
      )}
    </div>
  );
}

function ServiceMessage({ message }) {
  return (
    <div class={`item-message glass${message.ok ? "" : " failed"}`} role={message.ok ? "status" : "alert"}>
      {message.text}
    </div>
  );
}

export function ServicesList() {
  const mounted = useMounted();
  const [load, setLoad] = useState({ phase: "loading" });
  const [busy, setBusy] = useState(null);
  const [message, setMessage] = useState(null);

  useEffect(() => {
    invoke("list_services").then(
      (answer) => mounted.current && setLoad({ phase: "ready", rows: readServices(answer) }),
      (failure) => mounted.current && setLoad({ phase: "failed", error: failureText(failure) }),
    );
  }, []);

  const change = async (service) => {
    if (busy !== null) return;
    const stop = !service.stopped_by_talvo;
    setBusy(service.name);
    setMessage(null);
    try {
      const answer = await invoke("set_service", { name: service.name, stop });
      if (mounted.current) setMessage({ ok: true, text: textOf(answer) });
      playSound(stop ? "notification" : "success", 0.4);
      const rows = readServices(await invoke("list_services"));
      if (mounted.current) setLoad({ phase: "ready", rows });
    } catch (failure) {
      if (mounted.current) setMessage({ ok: false, text: failureText(failure) });
      playSound("error", 0.4);
    }
    if (mounted.current) setBusy(null);
  };

  const rows = load.rows ?? [];
  const sharedNote = rows.some((service) => service.shared && service.running);
  return (
    <section class="optim-section">
      <h2 class="optim-heading">⚙️ Services</h2>
      <p class="optim-note">
        Services qui tournent en arrière-plan et ralentissent souvent le PC. « Arrêter » les coupe et les empêche de
        revenir au démarrage ; « Réactiver » les remet comme avant. Le système demande l’autorisation administrateur.
      </p>
      {message !== null && <ServiceMessage message={message} />}
      <ListPanel name="services-list">
        <ListBody load={load} loadingText=" Lecture des services…" emptyText="Aucun service à proposer.">
          {rows.map((service) => (
            <ServiceRow
              key={service.name}
              service={service}
              busy={busy === service.name}
              anyBusy={busy !== null}
              onChange={change}
            />
          ))}
        </ListBody>
      </ListPanel>
      {load.phase === "ready" && sharedNote && (
        <p class="service-note">* Mémoire d’un processus partagé avec d’autres services système.</p>
      )}
    </section>
  );
}

// The established connections; a refresh keeps the rows shown until its
// answer. A list that could not be read says so rather than "none".

import { shownConnections } from "./protection_records.js";

function Rows({ load }) {
  if (load.phase === "loading") return <div class="connections-note">Chargement…</div>;
  if (load.phase === "failed") {
    return (
      <div class="connections-note failed" role="alert">
        ⛔ {load.error}
      </div>
    );
  }
  if (load.data.length === 0) {
    return <div class="connections-note">Aucune connexion établie détectée.</div>;
  }
  return shownConnections(load.data).map((row, index) => (
    <div key={index} class="connection-row">
      <span class="connection-address mono">
        {row.remote}:{row.port}
      </span>
      <span class="connection-process">{row.process}</span>
    </div>
  ));
}

export function ConnectionsPanel({ load, onRefresh }) {
  return (
    <div class="connections-panel glass">
      <div class="connections-head">
        <div class="protection-panel-title">📡 Connexions actives</div>
        <button type="button" class="connections-refresh" title="Actualiser" onClick={onRefresh}>
          🔄
        </button>
      </div>
      <div class="connections-list">
        <Rows load={load} />
      </div>
    </div>
  );
}

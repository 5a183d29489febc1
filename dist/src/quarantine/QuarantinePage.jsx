// Page 2: the files held in the encrypted quarantine, with search, level
// filter, restore, delete and delete-all. A failed load or action is shown;
// nothing is removed from the page unless the native side removed it.

import { useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { ListState } from "../common/ListState.jsx";
import { FIGURE_LOADING, FIGURE_UNKNOWN, StatCard } from "../common/StatCard.jsx";
import { useLoad } from "../common/use_load.js";
import { byteSize } from "../format.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import {
  ALL_LEVELS,
  LEVEL_CHOICES,
  readQuarantine,
  shownEntries,
  totalSize,
} from "./quarantine_records.js";
import { QuarantineRow } from "./QuarantineRow.jsx";
import "../common/common.css";
import "./quarantine.css";

const DANGER = "#F43F5E";
const WHITE = "#FFFFFF";
const ACCENT_BRIGHT = "#34D399";

function Header() {
  return (
    <header class="page-header">
      <div class="page-header-icon quarantine-logo">🔒</div>
      <div>
        <h1 class="page-title">Quarantaine</h1>
        <p class="page-subtitle">Gérez les fichiers infectés isolés de votre système.</p>
      </div>
    </header>
  );
}

function Figures({ load }) {
  const entries = load.phase === "ready" ? load.data : null;
  const pending = load.phase === "loading" ? FIGURE_LOADING : FIGURE_UNKNOWN;
  return (
    <div class="figure-row">
      <StatCard
        icon="🔒"
        colour="#F43F5E"
        value={entries ? String(entries.length) : pending}
        label="Fichiers en quarantaine"
        valueColour={entries && entries.length > 0 ? DANGER : WHITE}
      />
      <StatCard
        icon="💾"
        colour="#6366F1"
        value={entries ? byteSize(totalSize(entries)) : pending}
        label="Espace utilisé"
        valueColour={WHITE}
      />
      <StatCard
        icon="🛡️"
        colour="#10B981"
        value="Chiffré AES-256"
        label="Protection maximale"
        valueColour={ACCENT_BRIGHT}
      />
    </div>
  );
}

function ListBody({ load, shown, failures, actions }) {
  if (load.phase === "loading") {
    return <ListState glyph="⏳" title="Chargement de la quarantaine…" />;
  }
  if (load.phase === "failed") {
    return (
      <ListState
        tone="failed"
        glyph="⛔"
        title="Impossible de lire la quarantaine"
        text={load.error}
      />
    );
  }
  if (shown.length === 0) {
    const none = load.data.length === 0;
    return (
      <ListState
        tone="clean"
        glyph="✅"
        title={none ? "Aucun fichier en quarantaine" : "Aucun résultat"}
        text={none ? "Votre système est propre." : "Essayez de modifier votre recherche."}
      />
    );
  }
  return shown.map((entry, index) => (
    <QuarantineRow
      key={`${index}:${entry.id}`}
      entry={entry}
      failure={failures.get(entry.id) ?? null}
      onRestore={actions.restore}
      onDelete={actions.remove}
    />
  ));
}

// Restore, delete and delete-all. Each failure is kept by entry id (or for the
// whole list) until the same action is tried again.
function useActions(reload) {
  const mounted = useMounted();
  const [failures, setFailures] = useState(() => new Map());
  const [clearFailure, setClearFailure] = useState(null);

  const setFailure = (id, text) =>
    setFailures((current) => {
      const next = new Map(current);
      if (text === null) next.delete(id);
      else next.set(id, text);
      return next;
    });

  const onEntry = (command) => async (entry) => {
    playSound("success", 0.45);
    setFailure(entry.id, null);
    try {
      await invoke(command, { id: entry.id });
    } catch (failure) {
      if (mounted.current) setFailure(entry.id, `⛔ ${failureText(failure)}`);
      return;
    }
    if (mounted.current) reload();
  };

  const clearAll = async (entryCount) => {
    if (entryCount > 0) playSound("success", 0.55);
    setClearFailure(null);
    try {
      await invoke("quarantine_clear");
    } catch (failure) {
      if (mounted.current) setClearFailure(`⛔ ${failureText(failure)}`);
      return;
    }
    if (mounted.current) reload();
  };

  return {
    failures,
    clearFailure,
    restore: onEntry("quarantine_restore"),
    remove: onEntry("quarantine_delete"),
    clearAll,
  };
}

export function QuarantinePage() {
  const [load, reload] = useLoad("get_quarantine", readQuarantine);
  const [search, setSearch] = useState("");
  const [level, setLevel] = useState(ALL_LEVELS);
  const actions = useActions(reload);
  const entries = load.phase === "ready" ? load.data : [];
  const shown = shownEntries(entries, level, search);
  return (
    <div class="page page-column quarantine-page animate-fadeUp">
      <Header />
      <Figures load={load} />
      <div class="tool-bar glass">
        <input
          type="text"
          class="search-field"
          placeholder="Rechercher un fichier…"
          value={search}
          onInput={(event) => setSearch(event.currentTarget.value)}
        />
        <select class="filter-list" value={level} onChange={(event) => setLevel(event.currentTarget.value)}>
          {LEVEL_CHOICES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
        <button
          type="button"
          class="danger-button clear-button"
          onClick={() => actions.clearAll(entries.length)}
        >
          🗑️ Supprimer tout
        </button>
      </div>
      {actions.clearFailure && (
        <div class="action-failure glass" role="alert">
          {actions.clearFailure}
        </div>
      )}
      <section class="quarantine-list glass">
        <ListBody load={load} shown={shown} failures={actions.failures} actions={actions} />
      </section>
    </div>
  );
}

// Page 3: the program's event history with its totals, search, kind filter
// and emptying. An empty history, a failed load and a failed emptying are each
// shown as what they are. The blocked threats are the one count every page
// shows, not the history's own sum of threat counters; the page reads both
// again when a scan ends or real-time protection blocks a threat.

import { useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { ListState } from "../common/ListState.jsx";
import { FIGURE_LOADING, FIGURE_UNKNOWN, StatCard } from "../common/StatCard.jsx";
import { BlockedThreatsCard, useDashboardFacts } from "../common/threat_figures.jsx";
import { useLoad } from "../common/use_load.js";
import { byteSize, totalTime } from "../format.js";
import { useMounted, useNativeEvent } from "../native_event.js";
import { playSound } from "../sound.js";
import { ALL_KINDS, EVENT_KINDS, readHistory, shownEvents } from "./history_records.js";
import { HistoryTimeline } from "./HistoryTimeline.jsx";
import "../common/common.css";
import "./history.css";

const WHITE = "#FFFFFF";
const ACCENT_BRIGHT = "#34D399";
const WARNING = "#F59E0B";

function Header() {
  return (
    <header class="page-header">
      <div class="page-header-icon history-logo">📊</div>
      <div>
        <h1 class="page-title">Historique</h1>
        <p class="page-subtitle">Consultez l'historique complet de toutes les activités de TALVO.</p>
      </div>
    </header>
  );
}

function Figures({ load, facts }) {
  const history = load.phase === "ready" ? load.data : null;
  const pending = load.phase === "loading" ? FIGURE_LOADING : FIGURE_UNKNOWN;
  const shown = (form) => (history ? form(history) : pending);
  return (
    <div class="figure-row">
      <StatCard
        icon="🔍"
        colour="#3B82F6"
        value={shown((data) => String(data.scans))}
        label="Analyses effectuées"
        valueColour={WHITE}
      />
      <BlockedThreatsCard load={facts} icon="🦠" />
      <StatCard
        icon="💾"
        colour="#10B981"
        value={shown((data) => byteSize(data.bytes_scanned))}
        label="Données scannées"
        valueColour={ACCENT_BRIGHT}
      />
      <StatCard
        icon="⏱️"
        colour="#F59E0B"
        value={shown((data) => totalTime(data.total_ms))}
        label="Temps total d'analyse"
        valueColour={WARNING}
      />
    </div>
  );
}

function TimelineBody({ load, events, shown }) {
  if (load.phase === "loading") {
    return <ListState extraClass="timeline-state" glyph="⏳" title="Chargement de l’historique…" />;
  }
  if (load.phase === "failed") {
    return (
      <ListState
        extraClass="timeline-state"
        tone="failed"
        glyph="⛔"
        title="Impossible de lire l’historique"
        text={load.error}
      />
    );
  }
  if (events.length === 0) {
    return (
      <ListState
        extraClass="timeline-state"
        glyph="📋"
        title="Aucun événement enregistré"
        text="Les analyses, menaces et actions de TALVO apparaîtront ici."
      />
    );
  }
  if (shown.length === 0) {
    return (
      <ListState
        extraClass="timeline-state"
        glyph="📋"
        title="Aucun événement trouvé"
        text="Essayez de modifier vos filtres de recherche."
      />
    );
  }
  return <HistoryTimeline events={shown} />;
}

// "🗑️ Effacer": on success the history is read again; on failure the page
// keeps what it shows and says why.
function useClear(reload) {
  const mounted = useMounted();
  const [failure, setFailure] = useState(null);
  const clear = async () => {
    playSound("warning", 0.4);
    setFailure(null);
    try {
      await invoke("history_clear");
    } catch (error) {
      if (mounted.current) setFailure(`⛔ ${failureText(error)}`);
      return;
    }
    if (mounted.current) reload();
  };
  return [failure, clear];
}

export function HistoryPage() {
  const [load, reload] = useLoad("get_history", readHistory);
  const [facts] = useDashboardFacts();
  useNativeEvent("scan_done", () => reload());
  useNativeEvent("threat_notice", () => reload());
  const [search, setSearch] = useState("");
  const [kind, setKind] = useState(ALL_KINDS);
  const [clearFailure, clear] = useClear(reload);
  const events = load.phase === "ready" ? load.data.events : [];
  const shown = shownEvents(events, kind, search);
  return (
    <div class="page page-column history-page animate-fadeUp">
      <Header />
      <Figures load={load} facts={facts} />
      <div class="tool-bar glass">
        <input
          type="text"
          class="search-field"
          placeholder="Rechercher…"
          value={search}
          onInput={(event) => setSearch(event.currentTarget.value)}
        />
        <select class="filter-list" value={kind} onChange={(event) => setKind(event.currentTarget.value)}>
          <option value={ALL_KINDS}>Tous les types</option>
          {EVENT_KINDS.map((choice) => (
            <option key={choice.etype} value={choice.etype}>
              {choice.choice}
            </option>
          ))}
        </select>
        <button type="button" class="danger-button clear-button" onClick={clear}>
          🗑️ Effacer
        </button>
      </div>
      {clearFailure && (
        <div class="action-failure glass" role="alert">
          {clearFailure}
        </div>
      )}
      <section class="timeline-panel glass">
        <TimelineBody load={load} events={events} shown={shown} />
      </section>
    </div>
  );
}

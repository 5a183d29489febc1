// Page 0: the protection state and score, four figures, the week's scans and
// threats, recommendations, the modules and the quick scans. It reads
// get_dashboard and get_history at each mount, and again when a scan ends or
// real-time protection blocks a threat; what they have not answered yet, or
// could not answer, is shown as such.

import { FIGURE_LOADING, FIGURE_UNKNOWN, StatCard } from "../common/StatCard.jsx";
import { BlockedThreatsCard, countersFailure, useDashboardFacts } from "../common/threat_figures.jsx";
import { useLoad } from "../common/use_load.js";
import { frInteger } from "../format.js";
import { readHistory } from "../history/history_records.js";
import { useNativeEvent } from "../native_event.js";
import { lastScanSentence, protectionState, rulesFigure } from "./dashboard_records.js";
import { ModuleCards } from "./ModuleCards.jsx";
import { ProtectionBanner } from "./ProtectionBanner.jsx";
import { QuickTiles } from "./QuickTiles.jsx";
import { WeekChart } from "./WeekChart.jsx";
import "../common/common.css";
import "./dashboard.css";

const WHITE = "#FFFFFF";
const DANGER = "#F43F5E";
const ACCENT_BRIGHT = "#34D399";
const CYAN_BRIGHT = "#67E8F9";
const MUTED = "#8595B3";

// A figure's text: the placeholder while loading, the unknown mark when the
// load failed or the field is missing.
function figure(load, pick, form) {
  if (load.phase === "loading") return FIGURE_LOADING;
  if (load.phase === "failed") return FIGURE_UNKNOWN;
  const value = pick(load.data);
  return value === null ? FIGURE_UNKNOWN : form(value);
}

function realtimeFigure(state) {
  if (state === "active") return { icon: "✅", value: "Active", colour: ACCENT_BRIGHT };
  if (state === "inactive") return { icon: "🔒", value: "Inactive", colour: DANGER };
  if (state === "loading") return { icon: "⏳", value: FIGURE_LOADING, colour: MUTED };
  return { icon: "❔", value: FIGURE_UNKNOWN, colour: MUTED };
}

const RULES_COLOURS = { good: CYAN_BRIGHT, bad: DANGER, pending: MUTED };

function Figures({ load, state }) {
  const realtime = realtimeFigure(state);
  const rules = rulesFigure(load);
  return (
    <div class="figure-row">
      <StatCard
        icon="📁"
        colour="#3B82F6"
        value={figure(load, (data) => data.files_scanned, frInteger)}
        label="Fichiers scannés"
        valueColour={WHITE}
        note={countersFailure(load)}
      />
      <BlockedThreatsCard load={load} icon="🛡️" />
      <StatCard
        icon={realtime.icon}
        colour="#10B981"
        value={realtime.value}
        label="Protection temps réel"
        valueColour={realtime.colour}
      />
      <StatCard
        icon="🗄️"
        colour="#22D3EE"
        value={rules.value}
        label="Règles intégrées"
        valueColour={RULES_COLOURS[rules.tone]}
        note={rules.tone === "bad" ? "Les analyses ne peuvent pas tourner." : undefined}
        title={rules.tone === "good" ? "Règles de détection compilées et prêtes" : undefined}
      />
    </div>
  );
}

function Recommendations({ load, onOpenScanner }) {
  const label = load.phase === "ready" ? load.data.last_scan_label : null;
  return (
    <section class="recommendations glass">
      <h2 class="dash-heading">💡 Recommandations</h2>
      <div class="recommendation">
        <span>🔍</span>
        <span class="recommendation-text">{lastScanSentence(label)}</span>
        <button type="button" class="scan-now-button" onClick={onOpenScanner}>
          Lancer un scan
        </button>
      </div>
      <div class="recommendation">
        <span>⚡</span>
        <span class="recommendation-text">Optimisez votre système pour améliorer les performances.</span>
      </div>
    </section>
  );
}

export function DashboardPage({ onOpenScanner, onScanIntent }) {
  const [load] = useDashboardFacts();
  const [history, reloadHistory] = useLoad("get_history", readHistory);
  useNativeEvent("scan_done", () => reloadHistory());
  useNativeEvent("threat_notice", () => reloadHistory());
  const state = protectionState(load);
  return (
    <div class="page dashboard-page animate-fadeUp">
      <ProtectionBanner state={state} load={load} />
      <Figures load={load} state={state} />
      <WeekChart history={history} />
      <Recommendations load={load} onOpenScanner={onOpenScanner} />
      <ModuleCards state={state} load={load} />
      <QuickTiles onScanIntent={onScanIntent} />
    </div>
  );
}

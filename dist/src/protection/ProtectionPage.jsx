// Page 1: real-time protection, the protection modules, the update check, the
// firewall profiles and the established connections. Every state shown is one
// the native side answered; until then, or when it cannot answer, the page
// says so.

import { useDashboardFacts } from "../common/threat_figures.jsx";
import { useLoad } from "../common/use_load.js";
import { ConnectionsPanel } from "./ConnectionsPanel.jsx";
import { DatabasePanel } from "./DatabasePanel.jsx";
import { FirewallPanel } from "./FirewallPanel.jsx";
import { followingBadge, ModuleCard } from "./ModuleCard.jsx";
import { ADVANCED, FILE_AND_NETWORK, modulesOf } from "./modules.js";
import { driveWatchReason, driveWatchState, readConnections, readHeuristic, realtimeState } from "./protection_records.js";
import { RealtimePanel } from "./RealtimePanel.jsx";
import { useFirewall } from "./use_firewall.js";
import { useRealtime } from "./use_realtime.js";
import { useUpdateCheck } from "./use_update_check.js";
import { useWebProtection } from "./use_web_protection.js";
import "../common/common.css";
import "./protection.css";

const NEUTRAL = "#8595B3";

function Header() {
  return (
    <header class="page-header">
      <div class="page-header-icon protection-logo shadow-neonGreen">🛡️</div>
      <div>
        <h1 class="page-title">Protection en Temps Réel</h1>
        <p class="page-subtitle">Gérez tous les modules de protection de votre système.</p>
      </div>
    </header>
  );
}

function SectionTitle({ children }) {
  return <h2 class="protection-section-title">{children}</h2>;
}

// The ransomware defence runs with real-time protection while the settings'
// heuristic switch is on.
function followedState(state, heuristic) {
  if (state !== "active") return state;
  if (heuristic.phase === "loading") return "loading";
  if (heuristic.phase === "failed" || heuristic.data === null) return "unknown";
  return heuristic.data ? "active" : "switched off";
}

// What each module card shows, by the facility behind it.
function cardProps(module, realtime, web, facts) {
  if (module.control === "realtime") {
    const state = realtimeState(realtime.load);
    return {
      on: state === "active",
      pending: state === "loading",
      onToggle: () => realtime.toggle(0.4),
    };
  }
  if (module.control === "web") {
    const failed = web.state.phase === "failed";
    return {
      on: web.state.enabled,
      pending: web.state.phase === "loading",
      onToggle: web.toggle,
      reason: failed ? `État inconnu : ${web.state.error}` : undefined,
      outcome: web.state.outcome,
    };
  }
  if (module.control === "follows") {
    const state = followedState(realtimeState(realtime.load), realtime.heuristic);
    const reason = state === "switched off" ? module.offReason : module.reason;
    const shown = state === "switched off" ? "inactive" : state;
    return { on: shown === "active", badge: followingBadge(shown), reason };
  }
  if (module.control === "drives") {
    const state = driveWatchState(facts);
    return { on: state === "active", badge: followingBadge(state), reason: driveWatchReason(state) };
  }
  return { on: false, badge: { text: module.badge, colour: NEUTRAL }, reason: module.reason };
}

function ModuleGrid({ group, realtime, web, facts }) {
  return (
    <>
      <SectionTitle>{group}</SectionTitle>
      <div class="protection-grid">
        {modulesOf(group).map((module) => (
          <ModuleCard key={module.key} module={module} {...cardProps(module, realtime, web, facts)} />
        ))}
      </div>
    </>
  );
}

export function ProtectionPage() {
  const [realtimeLoad, toggleRealtime] = useRealtime();
  const [webState, toggleWeb] = useWebProtection();
  const [firewall, toggleFirewall] = useFirewall();
  const [connections, refreshConnections] = useLoad("get_connections", readConnections);
  const update = useUpdateCheck();
  const [heuristic] = useLoad("get_settings", readHeuristic);
  const [facts] = useDashboardFacts();
  const realtime = { load: realtimeLoad, toggle: toggleRealtime, heuristic };
  const web = { state: webState, toggle: toggleWeb };
  return (
    <div class="page page-column protection-page animate-fadeUp">
      <Header />
      <RealtimePanel load={realtimeLoad} facts={facts} onToggle={toggleRealtime} />
      <ModuleGrid group={FILE_AND_NETWORK} realtime={realtime} web={web} facts={facts} />
      <ModuleGrid group={ADVANCED} realtime={realtime} web={web} facts={facts} />
      <SectionTitle>Règles intégrées</SectionTitle>
      <DatabasePanel checking={update.checking} message={update.message} onCheck={update.check} />
      <SectionTitle>{"Réseau & Pare-feu"}</SectionTitle>
      <div class="network-panels">
        <FirewallPanel firewall={firewall} onToggle={toggleFirewall} />
        <ConnectionsPanel load={connections} onRefresh={refreshConnections} />
      </div>
    </div>
  );
}

// The one count of blocked threats that the dashboard, the history and the
// protection page show: get_dashboard's `threats_blocked`, the threats put
// into quarantine from every source, with the threats scans could not put
// there (`threats_unhandled`) told apart. It is read at mount and again when
// a scan ends or real-time protection blocks a threat.

import { FIGURE_LOADING, FIGURE_UNKNOWN, StatCard } from "./StatCard.jsx";
import { useLoad } from "./use_load.js";
import { readDashboard } from "../dashboard/dashboard_records.js";
import { useNativeEvent } from "../native_event.js";

const WHITE = "#FFFFFF";
const DANGER = "#F43F5E";

export function useDashboardFacts() {
  const [load, reload] = useLoad("get_dashboard", readDashboard);
  useNativeEvent("scan_done", () => reload());
  useNativeEvent("threat_notice", () => reload());
  return [load, reload];
}

// "2 non traitées", or nothing when every threat found was blocked.
export function unhandledText(unhandled) {
  if (unhandled === null || unhandled <= 0) return undefined;
  return `${unhandled} non traitée${unhandled > 1 ? "s" : ""}`;
}

// Why the counters could not be had: the call's failure, or statistics the
// native side could not read; undefined when they were read.
export function countersFailure(load) {
  if (load.phase === "failed") return load.error;
  if (load.phase !== "ready") return undefined;
  return (load.data.unread_facts ?? []).find((fact) => fact.fact === "statistiques")?.reason;
}

export function blockedThreats(load) {
  if (load.phase !== "ready") return { blocked: null, unhandled: null };
  return { blocked: load.data.threats_blocked, unhandled: load.data.threats_unhandled };
}

export function BlockedThreatsCard({ load, icon }) {
  const { blocked, unhandled } = blockedThreats(load);
  let value = FIGURE_LOADING;
  if (load.phase === "failed") value = FIGURE_UNKNOWN;
  if (load.phase === "ready") value = blocked === null ? FIGURE_UNKNOWN : String(Math.trunc(blocked));
  return (
    <StatCard
      icon={icon}
      colour="#F43F5E"
      value={value}
      label="Menaces bloquées"
      valueColour={blocked !== null && blocked > 0 ? DANGER : WHITE}
      note={countersFailure(load) ?? unhandledText(unhandled)}
      title="Menaces mises en quarantaine par les analyses, la protection en temps réel et les clés USB"
    />
  );
}

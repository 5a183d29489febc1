// The firewall and its switch. The host has one filtering state, so one row
// stands where another system shows three profiles. Without an answer it is
// said to be neither on nor off.

import { ToggleSwitch } from "./ToggleSwitch.jsx";

function stateLine(status) {
  if (status === null || status.all_on === null) return "État inconnu";
  return status.all_on ? "Filtrage des connexions entrantes actif" : "Filtrage des connexions entrantes inactif";
}

function Chip({ word, on }) {
  const tone = on === true ? "on" : on === false ? "off" : "unknown";
  const value = on === true ? "ON" : on === false ? "OFF" : "—";
  return (
    <span class={`profile-chip ${tone}`}>
      {word} : {value}
    </span>
  );
}

export function FirewallPanel({ firewall, onToggle }) {
  const status = firewall.status;
  return (
    <div class="firewall-panel glass">
      <div class="firewall-head">
        <div class="firewall-icon">🧱</div>
        <div class="firewall-text">
          <div class="protection-panel-title">Pare-feu (nftables)</div>
          <div class="firewall-state">{stateLine(status)}</div>
        </div>
        <ToggleSwitch
          on={status?.all_on === true}
          colour="#8B5CF6"
          label="Pare-feu (nftables)"
          onToggle={onToggle}
        />
      </div>
      <div class="profile-chips">
        <Chip word="Pare-feu du système (nftables)" on={status ? status.all_on : null} />
      </div>
      {firewall.outcome !== null && (
        <div class="control-outcome" role="status">
          {firewall.outcome}
        </div>
      )}
      {firewall.phase === "failed" && (
        <div class="firewall-problem" role="alert">
          ⛔ {firewall.error}
        </div>
      )}
      <div class="firewall-note">⚠️ Modifier le pare-feu requiert les droits administrateur.</div>
    </div>
  );
}

// The firewall profiles and their switch. Without an answer no profile is
// said to be on or off.

import { ToggleSwitch } from "./ToggleSwitch.jsx";

const PROFILES = [
  { key: "domain", word: "Domaine" },
  { key: "private", word: "Privé" },
  { key: "public", word: "Public" },
];

function stateLine(status) {
  if (status === null || status.all_on === null) return "État inconnu";
  return status.all_on ? "Tous les profils actifs" : "Un ou plusieurs profils inactifs";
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
        {PROFILES.map((profile) => (
          <Chip key={profile.key} word={profile.word} on={status ? status[profile.key] : null} />
        ))}
      </div>
      {firewall.phase === "failed" && (
        <div class="firewall-problem" role="alert">
          ⛔ {firewall.error}
        </div>
      )}
      <div class="firewall-note">⚠️ Modifier le pare-feu requiert les droits administrateur.</div>
    </div>
  );
}

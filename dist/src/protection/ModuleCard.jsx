// One protection module: icon, texts and either its switch or what is true of
// it, with the reason it has no switch.

import { accentStyle } from "../accent.js";
import { ToggleSwitch } from "./ToggleSwitch.jsx";

const NEUTRAL = "#8595B3";
const DANGER = "#F43F5E";
// "Actif" is always green, whatever the module's own colour: red says alarm.
const ACTIVE = "#10B981";

// on: true, false or null (not known); pending: still waiting for the answer.
// outcome: what the card's own switch last did, or why it could not.
export function ModuleCard({ module, on, pending = false, onToggle, badge, reason, outcome = null }) {
  const lit = on === true;
  return (
    <div
      class={`pmodule-card glass glass-hover ${lit ? "on" : "off"}`}
      style={accentStyle(module.colour)}
      data-key={module.key}
    >
      <div class="pmodule-icon">{module.icon}</div>
      <div class="pmodule-text">
        <div class="pmodule-name">{module.name}</div>
        <div class="pmodule-tag">{module.tag}</div>
        <div class="pmodule-description">{module.description}</div>
        {reason && <div class="pmodule-reason">{reason}</div>}
        {outcome !== null && (
          <div class="control-outcome" role="status">
            {outcome}
          </div>
        )}
      </div>
      {onToggle ? (
        <ToggleSwitch
          on={lit}
          colour={module.colour}
          disabled={pending}
          label={module.name}
          reason={pending ? "Lecture de l’état…" : undefined}
          onToggle={onToggle}
        />
      ) : (
        <span class="pmodule-badge" style={accentStyle(badge?.colour ?? NEUTRAL)}>
          {badge?.text}
        </span>
      )}
    </div>
  );
}

// The badge of a module that follows real-time protection or the drive
// watcher.
export function followingBadge(state) {
  if (state === "active") return { text: "Actif", colour: ACTIVE };
  if (state === "inactive") return { text: "Inactif", colour: DANGER };
  if (state === "loading") return { text: "…", colour: NEUTRAL };
  return { text: "Inconnu", colour: NEUTRAL };
}

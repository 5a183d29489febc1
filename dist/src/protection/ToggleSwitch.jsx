// The round-ended switch of the protection and settings pages. A disabled
// switch says why in its tooltip.

import "./toggle_switch.css";

export function ToggleSwitch({ on, colour = "#22D3EE", onToggle, disabled = false, label, reason }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on ? "true" : "false"}
      aria-label={label}
      title={reason}
      class={`toggle-switch ${on ? "on" : "off"}`}
      style={{ "--c": colour, "--glow": `${colour}88` }}
      disabled={disabled}
      onClick={onToggle}
    >
      <span class="toggle-knob" />
    </button>
  );
}

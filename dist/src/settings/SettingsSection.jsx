// A titled glass panel of the settings page and its rows.

import { accentStyle } from "../accent.js";

export function SettingsSection({ icon, colour, title, children }) {
  return (
    <section class="settings-section">
      <h2 class="settings-heading" style={accentStyle(colour)}>
        <span class="settings-heading-icon">{icon}</span>
        {title}
      </h2>
      <div class="settings-panel glass">{children}</div>
    </section>
  );
}

// `note` says more about what the control does here; `status` is the
// outcome of its last action.
export function SettingsRow({ title, description, note, problem, status, children }) {
  return (
    <div class="settings-row">
      <div class="settings-row-text">
        <div class="settings-row-title">{title}</div>
        <div class="settings-row-description">{description}</div>
        {note && <div class="settings-row-note">{note}</div>}
        {problem && (
          <div class="settings-row-problem" role="alert">
            {problem}
          </div>
        )}
        {status && (
          <div class="settings-row-status" role="status">
            {status}
          </div>
        )}
      </div>
      {children}
    </div>
  );
}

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

export function SettingsRow({ title, description, problem, children }) {
  return (
    <div class="settings-row">
      <div class="settings-row-text">
        <div class="settings-row-title">{title}</div>
        <div class="settings-row-description">{description}</div>
        {problem && (
          <div class="settings-row-problem" role="alert">
            {problem}
          </div>
        )}
      </div>
      {children}
    </div>
  );
}

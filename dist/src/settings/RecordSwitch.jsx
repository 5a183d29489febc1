// A row whose switch edits one flag of the record, and a row whose switch
// stands for a facility this host does not have: off, disabled, and saying why.

import { ToggleSwitch } from "../protection/ToggleSwitch.jsx";
import { SettingsRow } from "./SettingsSection.jsx";

export function RecordSwitch({ settings, field, title, description, colour }) {
  return (
    <SettingsRow title={title} description={description}>
      <ToggleSwitch
        on={settings.record[field]}
        colour={colour}
        label={title}
        onToggle={() => settings.change(field, !settings.record[field])}
      />
    </SettingsRow>
  );
}

export function UnavailableSwitch({ title, description, reason, colour }) {
  return (
    <SettingsRow title={title} description={description} note={reason}>
      <ToggleSwitch on={false} colour={colour} label={title} disabled reason={reason} />
    </SettingsRow>
  );
}

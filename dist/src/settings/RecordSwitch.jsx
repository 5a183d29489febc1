// A row whose switch edits one flag of the record.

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

// Page 4: the user's preferences, autostart, sounds, the update check and the
// tour. The record is sent whole by the save button and at once when an
// exclusion changes; unsaved edits outlive a change of page.

import { useEffect, useState } from "preact/hooks";
import { appVersion } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound, setSoundsEnabled, soundsEnabled } from "../sound.js";
import { AdvancedSection } from "./AdvancedSection.jsx";
import { AnalysisSection } from "./AnalysisSection.jsx";
import { ExclusionsSection } from "./ExclusionsSection.jsx";
import { GeneralSection } from "./GeneralSection.jsx";
import { QuarantineSection } from "./QuarantineSection.jsx";
import { AboutPanel, SettingsFooter } from "./SettingsFooter.jsx";
import { UpdatesSection } from "./UpdatesSection.jsx";
import { useAutostart } from "./use_autostart.js";
import { useSettings } from "./use_settings.js";
import { useSettingsLimits } from "./use_settings_limits.js";
import { useVersionCheck } from "./use_version_check.js";
import "../common/common.css";
import "./settings.css";

function Header() {
  return (
    <header class="page-header">
      <div class="page-header-icon settings-logo">⚙️</div>
      <div>
        <h1 class="page-title">Paramètres</h1>
        <p class="page-subtitle">Personnalisez TALVO pour une protection optimale.</p>
      </div>
    </header>
  );
}

function useVersion() {
  const mounted = useMounted();
  const [version, setVersion] = useState("…");
  useEffect(() => {
    appVersion().then(
      (answer) => mounted.current && typeof answer === "string" && setVersion(answer),
      () => {},
    );
  }, []);
  return version;
}

function useSoundSwitch() {
  const [sounds, setSounds] = useState(soundsEnabled);
  const toggle = () => {
    const next = !sounds;
    setSounds(next);
    setSoundsEnabled(next);
    if (next) playSound("success", 0.5);
  };
  return [sounds, toggle];
}

export function SettingsPage({ onOpenTour }) {
  const settings = useSettings();
  const limits = useSettingsLimits();
  const [autostart, toggleAutostart] = useAutostart();
  const [sounds, toggleSounds] = useSoundSwitch();
  const update = useVersionCheck();
  const version = useVersion();
  return (
    <div class="page page-column settings-page animate-fadeUp">
      <Header />
      <GeneralSection
        settings={settings}
        limits={limits}
        autostart={autostart}
        onAutostart={toggleAutostart}
        sounds={sounds}
        onSounds={toggleSounds}
      />
      <AnalysisSection settings={settings} limits={limits} />
      <QuarantineSection settings={settings} />
      <ExclusionsSection settings={settings} />
      <UpdatesSection version={version} update={update} frequency={settings.stored.update_frequency} />
      <AdvancedSection onOpenTour={onOpenTour} />
      <SettingsFooter
        message={settings.message}
        unsaved={settings.unsaved}
        onDiscard={settings.discard}
        onSave={settings.save}
      />
      <AboutPanel version={version} />
    </div>
  );
}

// The main window's frame: sidebar, the one mounted page with the toasts
// docked under it, the tour button, the guided tour and the top banner. It
// follows the native events that steer the window: visibility, a path handed
// over by a second start, tray and popup actions.

import { useEffect, useState } from "preact/hooks";
import { invoke } from "../bridge.js";
import { useNativeEvent } from "../native_event.js";
import { DashboardPage } from "../dashboard/DashboardPage.jsx";
import { HistoryPage } from "../history/HistoryPage.jsx";
import { OptimisationPage } from "../optimisation/OptimisationPage.jsx";
import { ProtectionPage } from "../protection/ProtectionPage.jsx";
import { QuarantinePage } from "../quarantine/QuarantinePage.jsx";
import { ScannerPage } from "../scanner/ScannerPage.jsx";
import { SettingsPage } from "../settings/SettingsPage.jsx";
import { dropDraft, hasUnsavedSettings, saveDraft } from "../settings/settings_draft.js";
import { Overlays } from "../toasts/Overlays.jsx";
import { GuidedTour } from "../tour/GuidedTour.jsx";
import { markTourSeen, tourSeen } from "../tour/tour_storage.js";
import { BackgroundCanvas } from "./BackgroundCanvas.jsx";
import { EmptyPage } from "./EmptyPage.jsx";
import { LeaveSettings } from "./LeaveSettings.jsx";
import {
  DASHBOARD_PAGE,
  HISTORY_PAGE,
  OPTIMISATION_PAGE,
  PAGES,
  PROTECTION_PAGE,
  QUARANTINE_PAGE,
  SCANNER_PAGE,
  SETTINGS_PAGE,
} from "./pages.js";
import { Sidebar } from "./Sidebar.jsx";
import "./shell.css";
import { useUpdateBanner } from "./use_update_banner.js";
import { useWindowVisibility } from "./window_visibility.js";

function TourButton({ onOpen }) {
  return (
    <button type="button" class="tour-button glass glass-hover" title="Visite guidée" onClick={onOpen}>
      ?
    </button>
  );
}

function Banner({ text }) {
  return (
    <div class="banner-layer">
      <div class="banner glass animate-fadeUp" role="status">
        {text}
      </div>
    </div>
  );
}

// The page of the current index; the others are not mounted.
function CurrentPage({ page, scanner, openScanner, openTour, openQuarantine }) {
  if (page === DASHBOARD_PAGE) {
    return (
      <DashboardPage
        onOpenScanner={() => openScanner(null)}
        onScanIntent={(kind) => openScanner(kind)}
      />
    );
  }
  if (page === PROTECTION_PAGE) return <ProtectionPage />;
  if (page === QUARANTINE_PAGE) return <QuarantinePage />;
  if (page === HISTORY_PAGE) return <HistoryPage />;
  if (page === SETTINGS_PAGE) return <SettingsPage onOpenTour={openTour} />;
  if (page === OPTIMISATION_PAGE) return <OptimisationPage />;
  if (page === SCANNER_PAGE) return <ScannerPage {...scanner} onOpenQuarantine={openQuarantine} />;
  return <EmptyPage key={page} page={PAGES[page]} />;
}

export function AppShell() {
  const [page, setPage] = useState(0);
  const [tourOpen, setTourOpen] = useState(() => !tourSeen());
  // Each request is a new record, so that the same request twice still
  // reaches the mounted scanner page.
  const [intent, setIntent] = useState(null);
  const [target, setTarget] = useState(null);
  const visible = useWindowVisibility();
  const [banner, checkUpdates] = useUpdateBanner();
  // The page the user chose while the settings page held unsaved edits.
  const [leavingFor, setLeavingFor] = useState(null);
  const [savingEdits, setSavingEdits] = useState(false);
  useEffect(() => setLeavingFor(null), [page]);

  // The user's own choice of page asks before unsaved settings are left;
  // a change the program makes (a scan handed over, a tray action) keeps
  // them for the next visit.
  const choosePage = (next) => {
    if (page === SETTINGS_PAGE && next !== SETTINGS_PAGE && hasUnsavedSettings()) {
      setLeavingFor(next);
      return;
    }
    setPage(next);
  };
  const leave = () => {
    setPage(leavingFor);
    setLeavingFor(null);
  };
  const saveAndLeave = async () => {
    setSavingEdits(true);
    const saved = await saveDraft();
    setSavingEdits(false);
    if (saved) leave();
    else setLeavingFor(null);
  };

  const scanPath = (path) => {
    if (typeof path !== "string" || path === "") return;
    setPage(SCANNER_PAGE);
    setTarget({ path });
  };

  useEffect(() => {
    invoke("take_pending_scan").then(scanPath, () => {});
  }, []);
  // `kind` is a scan to start there, or null to only show the page.
  const openScanner = (kind) => {
    setPage(SCANNER_PAGE);
    if (kind !== null) setIntent({ kind });
  };

  const openQuarantine = () => setPage(QUARANTINE_PAGE);

  useNativeEvent("scan_target", scanPath);
  useNativeEvent("tray_action", (action) => {
    if (action === "scan_quick") {
      openScanner("quick");
    } else if (action === "open_quarantine") {
      openQuarantine();
    } else if (action === "optimize") {
      setPage(OPTIMISATION_PAGE);
    } else if (action === "open_updates") {
      setPage(SETTINGS_PAGE);
    } else if (action === "check_updates") {
      checkUpdates();
    }
  });

  const closeTour = () => {
    setTourOpen(false);
    markTourSeen();
  };

  return (
    <div class="shell">
      {visible && <BackgroundCanvas />}
      <div class="shell-frame">
        <Sidebar current={page} onSelect={choosePage} visible={visible} />
        <main class="shell-main">
          <div class="shell-page">
            <CurrentPage
              page={page}
              openScanner={openScanner}
              openTour={() => setTourOpen(true)}
              openQuarantine={openQuarantine}
              scanner={{
                intent,
                onIntentDone: () => setIntent(null),
                target,
                onTargetDone: () => setTarget(null),
              }}
            />
          </div>
          <Overlays
            onOpenScanner={() => openScanner(null)}
            onOpenOptimisation={() => setPage(OPTIMISATION_PAGE)}
            onOpenQuarantine={openQuarantine}
          />
        </main>
      </div>
      <TourButton onOpen={() => setTourOpen(true)} />
      {tourOpen && <GuidedTour onClose={closeTour} />}
      {banner !== null && <Banner text={banner} />}
      {leavingFor !== null && page === SETTINGS_PAGE && (
        <LeaveSettings
          saving={savingEdits}
          onSave={saveAndLeave}
          onDrop={() => {
            dropDraft();
            leave();
          }}
          onStay={() => setLeavingFor(null)}
        />
      )}
    </div>
  );
}

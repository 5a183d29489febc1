// The toasts of the main window, whatever page is shown: docked under the
// page, the scan toast at the left and the others at the right, so that none
// covers a control of the page and none leaves the window.

import { OptimisationToast } from "./OptimisationToast.jsx";
import { ScanToast } from "./ScanToast.jsx";
import { SuggestionToasts } from "./SuggestionToasts.jsx";
import { ThreatToast } from "./ThreatToast.jsx";
import "./toasts.css";

export function Overlays({ onOpenScanner, onOpenOptimisation, onOpenQuarantine }) {
  return (
    <div class="notice-dock">
      <ScanToast />
      <ThreatToast onOpenQuarantine={onOpenQuarantine} />
      <OptimisationToast />
      <SuggestionToasts onOpenScanner={onOpenScanner} onOpenOptimisation={onOpenOptimisation} />
    </div>
  );
}

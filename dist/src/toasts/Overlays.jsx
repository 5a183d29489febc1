// The three overlays of the main window, mounted over every page.

import { OptimisationToast } from "./OptimisationToast.jsx";
import { ScanToast } from "./ScanToast.jsx";
import { SuggestionToasts } from "./SuggestionToasts.jsx";
import "./toasts.css";

export function Overlays({ onOpenScanner, onOpenOptimisation }) {
  return (
    <>
      <ScanToast />
      <OptimisationToast />
      <SuggestionToasts onOpenScanner={onOpenScanner} onOpenOptimisation={onOpenOptimisation} />
    </>
  );
}

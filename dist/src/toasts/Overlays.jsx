// The toasts of the main window, whatever page is shown: drawn over the foot
// of the page, the scan toast at the left and the others at the right, so
// that the page keeps its whole height. The dock's height is handed to the
// page as room at its end (`--notice-room`): every control can be scrolled
// out from under the toasts, and a focused one is brought into view clear
// of them.

import { useEffect, useRef } from "preact/hooks";
import { OptimisationToast } from "./OptimisationToast.jsx";
import { ScanToast } from "./ScanToast.jsx";
import { SuggestionToasts } from "./SuggestionToasts.jsx";
import { ThreatToast } from "./ThreatToast.jsx";
import "./toasts.css";

function useRoomForTheDock() {
  const dock = useRef(null);
  useEffect(() => {
    const element = dock.current;
    const frame = element.parentElement;
    const measure = () => {
      frame.style.setProperty("--notice-room", `${Math.ceil(element.getBoundingClientRect().height)}px`);
    };
    const watcher = new ResizeObserver(measure);
    watcher.observe(element);
    measure();
    return () => {
      watcher.disconnect();
      frame.style.removeProperty("--notice-room");
    };
  }, []);
  return dock;
}

export function Overlays({ onOpenScanner, onOpenOptimisation, onOpenQuarantine }) {
  const dock = useRoomForTheDock();
  return (
    <div class="notice-dock" ref={dock}>
      <ScanToast />
      <ThreatToast onOpenQuarantine={onOpenQuarantine} />
      <OptimisationToast />
      <SuggestionToasts onOpenScanner={onOpenScanner} onOpenOptimisation={onOpenOptimisation} />
    </div>
  );
}

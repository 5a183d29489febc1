// Page 6: the four scans, the removable drives and the sandbox. Everything is
// local to one mount of the page; answers that arrive after it is left are
// dropped.

import { useEffect, useRef, useState } from "preact/hooks";
import { SkippedFolders } from "../common/SkippedFolders.jsx";
import { useMounted, useNativeEvent } from "../native_event.js";
import { DrivePanel } from "./DrivePanel.jsx";
import { ModeTiles } from "./ModeTiles.jsx";
import { ProgressPanel } from "./ProgressPanel.jsx";
import { SandboxPanel } from "./SandboxPanel.jsx";
import { ScanResult } from "./ScanResult.jsx";
import { useDrives } from "./use_drives.js";
import { usePageScan } from "./use_page_scan.js";
import { useSandbox } from "./use_sandbox.js";
import "./scanner.css";

function Header() {
  return (
    <header class="scanner-header">
      <div class="scanner-logo">🔍</div>
      <div>
        <h1 class="scanner-title">
          Analyse <span class="neon-cyan">TALVO</span>
        </h1>
        <p class="scanner-subtitle">Moteur de détection TALVO · scan fichier ou dossier.</p>
      </div>
    </header>
  );
}

// A finished scan's figures and list are below the tiles and panels: they are
// brought into view when they appear.
function ShownResult({ result, onOpenQuarantine }) {
  const place = useRef(null);
  useEffect(() => place.current?.scrollIntoView({ block: "start" }), []);
  return (
    <div ref={place} class="scan-result-place">
      <ScanResult result={result} onOpenQuarantine={onOpenQuarantine} />
    </div>
  );
}

export function ScannerPage({ intent, onIntentDone, target, onTargetDone, onOpenQuarantine }) {
  const mounted = useMounted();
  const [progress, setProgress] = useState(null);
  const clearProgress = () => setProgress(null);
  useNativeEvent("scan_progress", (payload) => {
    if (payload !== null && typeof payload === "object") setProgress(payload);
  });

  const drives = useDrives({ mounted, clearProgress });
  const pageScan = usePageScan({ mounted, clearProgress });
  const sandbox = useSandbox({ mounted });

  const start = (mode) => {
    if (mode === "quick") pageScan.quick();
    else if (mode === "full") pageScan.full();
    else if (mode === "file") pageScan.file();
    else if (mode === "folder") pageScan.folder();
  };

  useEffect(() => {
    if (intent === null) return;
    start(intent.kind);
    onIntentDone();
  }, [intent]);
  useEffect(() => {
    if (target === null) return;
    pageScan.path(target.path);
    onTargetDone();
  }, [target]);

  const busy = pageScan.scanning || drives.scanning !== null;
  return (
    <div class="page scanner-page animate-fadeUp">
      <Header />
      <div class="scan-modes">
        <ModeTiles onStart={start} />
        <SkippedFolders lead="Dossiers jamais analysés, où qu’ils soient" />
      </div>
      <DrivePanel panel={drives} />
      <SandboxPanel sandbox={sandbox} />
      {busy && <ProgressPanel progress={progress} />}
      {pageScan.result !== null && !pageScan.scanning && (
        <ShownResult result={pageScan.result} onOpenQuarantine={onOpenQuarantine} />
      )}
    </div>
  );
}

// "🐘 Applications gourmandes": the processes that use the most memory, each
// with a close button. Closed rows stay hidden while the page is open.

import { useEffect, useState } from "preact/hooks";
import { failureText, invoke } from "../bridge.js";
import { accentStyle } from "../accent.js";
import { count, record, text } from "../common/records.js";
import { counted, frInteger } from "../format.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { CloseDialog } from "./CloseDialog.jsx";
import { memoryShare, readGreedyRows } from "./list_records.js";
import { ListBody, ListPanel } from "./ListParts.jsx";

function GreedyRow({ row, share, onClose }) {
  return (
    <div class="item-row greedy-row" style={accentStyle(row.colour)}>
      <div class="greedy-square">{row.icon}</div>
      <div class="greedy-names">
        <div class="greedy-display">{row.display}</div>
        <div class="greedy-process">
          {row.name} · {row.cpu}% CPU
        </div>
      </div>
      <div class="greedy-memory">
        <div class="greedy-memory-line">
          <span>Mémoire</span>
          <span class="greedy-memory-value mono">{frInteger(row.mem_mb)} Mo</span>
        </div>
        <div class="greedy-track">
          <div class="greedy-fill" style={{ width: `${share}%` }} />
        </div>
      </div>
      <button type="button" class="item-button stop" onClick={() => onClose(row)}>
        Fermer
      </button>
    </div>
  );
}

export function GreedyList() {
  const mounted = useMounted();
  const [load, setLoad] = useState({ phase: "loading" });
  const [closed, setClosed] = useState([]);
  const [message, setMessage] = useState(null);
  const [asking, setAsking] = useState(null);

  useEffect(() => {
    invoke("system_snapshot", { limit: 6 }).then(
      (answer) => mounted.current && setLoad({ phase: "ready", rows: readGreedyRows(answer) }),
      (failure) => mounted.current && setLoad({ phase: "failed", error: failureText(failure) }),
    );
  }, []);

  const hide = (row) => mounted.current && setClosed((current) => [...current, row.name]);

  const close = async (row) => {
    setAsking(null);
    let report;
    try {
      report = record(await invoke("kill_process", { name: row.name }));
    } catch {
      playSound("notification", 0.35);
      hide(row);
      return;
    }
    if (report.allowed === false) {
      playSound("error", 0.45);
      if (mounted.current) setMessage(`⛔ ${text(report.message)}`);
      return;
    }
    playSound("success", 0.45);
    if (mounted.current) setMessage(`✅ ${row.display} fermé — ${counted(report.killed, "processus terminé", "processus terminés")}.`);
    hide(row);
  };

  const visible = (load.rows ?? []).filter((row) => !closed.includes(row.name));
  return (
    <section class="optim-section">
      <h2 class="optim-heading">🐘 Applications gourmandes</h2>
      {message !== null && <div class="item-message glass">{message}</div>}
      <ListPanel name="greedy-list">
        <ListBody
          load={{ ...load, rows: visible }}
          loadingText=" Analyse des processus…"
          emptyText="✅ Système optimisé. Rien à libérer."
          emptyTone="clean"
        >
          {visible.map((row, index) => (
            <GreedyRow key={`${index}:${row.name}`} row={row} share={memoryShare(row.mem_mb, visible)} onClose={setAsking} />
          ))}
        </ListBody>
      </ListPanel>
      {asking !== null && <CloseDialog row={asking} onCancel={() => setAsking(null)} onClose={() => close(asking)} />}
    </section>
  );
}

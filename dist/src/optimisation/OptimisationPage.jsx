// Page 5: the optimisation run and its report, the advanced tools, the
// security card and the startup, services and process lists. What the page
// shows lives as long as it is open; a run goes on to its end after it is
// left, with its events, notice and history line.

import { useRef, useState } from "preact/hooks";
import { invoke, listen } from "../bridge.js";
import { useMounted } from "../native_event.js";
import { playSound } from "../sound.js";
import { AdvancedTools } from "./AdvancedTools.jsx";
import { ConfirmDialog } from "./ConfirmDialog.jsx";
import { GreedyList } from "./GreedyList.jsx";
import { initialTicks, tickedTasks } from "./optim_tasks.js";
import { ReportModal } from "./ReportModal.jsx";
import { runOptimisation } from "./run_tasks.js";
import { ServicesList } from "./ServicesList.jsx";
import { StartupList } from "./StartupList.jsx";
import { TaskGroup } from "./TaskTiles.jsx";
import { useAdvancedTools } from "./use_advanced_tools.js";
import UsbCard from "./UsbCard.jsx";
import { UsbCardSlot } from "./UsbCardSlot.jsx";
import "./optimisation.css";

function Header() {
  return (
    <header class="optim-header">
      <div class="optim-logo">⚡</div>
      <div>
        <h1 class="optim-title">Optimisation Système</h1>
        <p class="optim-subtitle">Améliorez les performances de votre système en quelques clics.</p>
      </div>
    </header>
  );
}

// The task under way is named: one of them can take a while on its own.
function ProgressPanel({ percent, task }) {
  return (
    <div class="optim-progress glass" role="status">
      <div class="optim-progress-line">
        <span>
          Optimisation en cours…
          {task !== null && <span class="optim-progress-task"> · {task}</span>}
        </span>
        <span class="optim-progress-value mono">{percent}%</span>
      </div>
      <div class="optim-track">
        <div class="optim-fill" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}

function LastReport({ lines, onOpen }) {
  return (
    <button type="button" class="last-report glass glass-hover" onClick={onOpen}>
      <div class="last-report-head">
        <span class="last-report-title">📊 Dernier Rapport d'Optimisation</span>
        <span class="last-report-open">Afficher ↗</span>
      </div>
      <div class="last-report-lines mono">
        {lines.map((line, index) => (
          <div key={index} class="last-report-line">
            {line}
          </div>
        ))}
      </div>
    </button>
  );
}

function useRun() {
  const mounted = useMounted();
  const [running, setRunning] = useState(false);
  const [percent, setPercent] = useState(0);
  const [task, setTask] = useState(null);
  const [report, setReport] = useState(null);
  const [reportOpen, setReportOpen] = useState(false);

  const start = (tasks, deep) => {
    setRunning(true);
    setPercent(0);
    setTask(null);
    setReport(null);
    setReportOpen(false);
    runOptimisation(tasks, deep, {
      step: (value, name) => {
        if (!mounted.current) return;
        setPercent(value);
        setTask(name);
      },
      done: (lines) => {
        if (!mounted.current) return;
        setPercent(100);
        setReport(lines);
        setReportOpen(true);
        setRunning(false);
      },
    });
  };
  return { running, percent, task, report, reportOpen, setReportOpen, start };
}

export function OptimisationPage() {
  const [ticks, setTicks] = useState(initialTicks);
  const [confirming, setConfirming] = useState(false);
  const [deep, setDeep] = useState(false);
  const run = useRun();
  const tools = useAdvancedTools();
  // Disabled while the run goes on: the report gives the focus back here.
  const launchButton = useRef(null);
  const chosen = tickedTasks(ticks);

  const toggle = (key) => {
    setTicks((current) => ({ ...current, [key]: !current[key] }));
    playSound("notification", 0.3);
  };
  const launch = () => {
    setConfirming(false);
    run.start(chosen, deep);
  };

  return (
    <div class="page optimisation-page animate-fadeUp">
      <Header />
      {run.running && <ProgressPanel percent={run.percent} task={run.task} />}
      <TaskGroup heading="🧹 Nettoyage" group="cleaning" ticks={ticks} onToggle={toggle} />
      <TaskGroup heading="⚡ Performance" group="performance" ticks={ticks} onToggle={toggle} />
      <section class="optim-section">
        <h2 class="optim-heading">🔒 Sécurité</h2>
        <UsbCardSlot>
          <UsbCard invoke={invoke} listen={listen} playSound={playSound} />
        </UsbCardSlot>
      </section>
      <button
        ref={launchButton}
        type="button"
        class="optim-launch"
        disabled={run.running || chosen.length === 0}
        title={chosen.length === 0 ? "Cochez au moins une tâche" : undefined}
        onClick={() => setConfirming(true)}
      >
        ⚡ Lancer l'Optimisation
      </button>
      {run.report !== null && <LastReport lines={run.report} onOpen={() => run.setReportOpen(true)} />}
      <AdvancedTools tools={tools} />
      <StartupList />
      <ServicesList />
      <GreedyList />
      {confirming && (
        <ConfirmDialog
          tasks={chosen}
          deep={deep}
          onDeep={setDeep}
          onCancel={() => setConfirming(false)}
          onLaunch={launch}
        />
      )}
      {run.reportOpen && run.report !== null && (
        <ReportModal
          title="Rapport d'Optimisation"
          icon="⚡"
          colour="#10B981"
          content={run.report.join("\n")}
          returnFocus={launchButton.current}
          onClose={() => run.setReportOpen(false)}
        />
      )}
      {tools.content !== null && (
        <ReportModal
          title="Rapport outils avancés"
          icon="🛠️"
          colour="#22D3EE"
          content={tools.content}
          progress={tools.progress}
          returnFocus={tools.opener}
          onClose={tools.close}
        />
      )}
    </div>
  );
}

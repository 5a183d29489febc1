// One optimisation run, from its first event to its history line. It keeps no
// page state of its own: the page hands it what to show, so that a run goes
// on to its end after the page is left.

import { emit, failureText, invoke } from "../bridge.js";
import { playSound } from "../sound.js";
import { textOf } from "../text.js";
import {
  actionDetail,
  cleanLines,
  defragSummary,
  doneBody,
  failureLine,
  servicesLine,
  startupLine,
  taskPercent,
} from "./optim_tasks.js";

export const TASK_PAUSE_MS = 200;

function pause(milliseconds) {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}

function broadcast(event, payload) {
  emit(event, payload).catch(() => {});
}

// Each task's command and the report lines of its answer.
async function runTask(task, deep) {
  if (task.key === "temp") return cleanLines(await invoke("clean_files", { deep }), deep);
  if (task.key === "recycle") return { lines: [`• ${textOf(await invoke("empty_recycle_bin"))}`], freed: 0 };
  if (task.key === "registry") return { lines: [`• ${textOf(await invoke("clean_registry"))}`], freed: 0 };
  if (task.key === "defrag") {
    return { lines: [`• Disque / ${defragSummary(await invoke("defrag_analyze"))}`], freed: 0 };
  }
  if (task.key === "startup") return { lines: [startupLine(await invoke("list_startup"))], freed: 0 };
  return { lines: [servicesLine(await invoke("running_services"))], freed: 0 };
}

// `show.step(percent, label)` and `show.done(lines)` reach the page while it is open.
export async function runOptimisation(tasks, deep, show) {
  const lines = [];
  let freed = 0;
  let freedBytes = 0;
  broadcast("optim_progress", { label: "Optimisation", percent: 0 });
  for (const [index, task] of tasks.entries()) {
    const percent = taskPercent(index, tasks.length);
    show.step(percent, task.name);
    broadcast("optim_progress", { label: task.name, percent });
    try {
      const outcome = await runTask(task, deep);
      lines.push(...outcome.lines);
      freed += outcome.freed;
      freedBytes += outcome.freedBytes ?? 0;
    } catch (failure) {
      lines.push(failureLine(task, failureText(failure)));
    }
    await pause(TASK_PAUSE_MS);
  }
  const report = lines.length > 0 ? lines : ["Aucune tâche sélectionnée."];
  playSound("success", 0.55);
  show.done(report);
  // freed_bytes: the toast shows a size under a megabyte too.
  broadcast("optim_done", { count: tasks.length, freedMb: freed, freed_bytes: freedBytes });
  invoke("notify_if_hidden", {
    title: "⚡ Optimisation terminée",
    body: doneBody(tasks.length, freedBytes),
  }).catch(() => {});
  invoke("log_action", {
    title: "Optimisation système",
    detail: actionDetail(tasks.length),
  }).catch(() => {});
}

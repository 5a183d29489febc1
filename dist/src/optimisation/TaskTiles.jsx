// The six task tiles, in their two groups. A click toggles the tick; during a
// run it only counts for the next one.

import { accentStyle } from "../accent.js";
import { TASKS } from "./optim_tasks.js";

function TaskTile({ task, ticked, onToggle }) {
  return (
    <button
      type="button"
      class={`task-tile glass glass-hover${ticked ? " ticked" : ""}`}
      style={accentStyle(task.colour)}
      aria-pressed={ticked ? "true" : "false"}
      data-task={task.key}
      onClick={() => onToggle(task.key)}
    >
      <div class="task-icon">{task.icon}</div>
      <div class="task-words">
        <div class="task-name">{task.name}</div>
        <div class="task-tag">{task.tag}</div>
        <div class="task-description">{task.description}</div>
      </div>
      <div class="task-check">{ticked ? "✓" : ""}</div>
    </button>
  );
}

export function TaskGroup({ heading, group, ticks, onToggle }) {
  return (
    <section class="optim-section">
      <h2 class="optim-heading">{heading}</h2>
      <div class="task-row">
        {TASKS.filter((task) => task.group === group).map((task) => (
          <TaskTile key={task.key} task={task} ticked={ticks[task.key] === true} onToggle={onToggle} />
        ))}
      </div>
    </section>
  );
}

// Scans and threats of the last seven days, drawn from the history.

import {
  CHART_HEIGHT,
  CHART_WIDTH,
  DAY_LABELS,
  GRID_LINES,
  LABEL_Y,
  chartPoints,
  chartScale,
  dailyCounts,
  labelAnchor,
  linePath,
} from "./week_chart.js";

const SCANS = "#3B82F6";
const THREATS = "#F43F5E";

function Series({ name, points, colour, dots }) {
  return (
    <g class={`chart-series ${name}`}>
      <path
        d={linePath(points)}
        fill="none"
        stroke={colour}
        stroke-width="2.5"
        stroke-linejoin="round"
        stroke-linecap="round"
        style={{ filter: `drop-shadow(0 0 5px ${colour})` }}
      />
      {dots &&
        points.map((point, index) => (
          <circle key={index} cx={point.x} cy={point.y} r="3" fill={colour} />
        ))}
    </g>
  );
}

function Drawing({ events }) {
  const { scans, threats } = dailyCounts(events, Date.now());
  const scale = chartScale(scans, threats);
  return (
    <svg
      class="week-chart"
      viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`}
      preserveAspectRatio="none"
      data-scans={scans.join(",")}
      data-threats={threats.join(",")}
    >
      {GRID_LINES.map((y) => (
        <line
          key={y}
          x1="0"
          x2={CHART_WIDTH}
          y1={y}
          y2={y}
          stroke="rgba(255,255,255,0.06)"
          stroke-width="1"
        />
      ))}
      <Series name="scans" points={chartPoints(scans, scale)} colour={SCANS} dots />
      <Series name="threats" points={chartPoints(threats, scale)} colour={THREATS} dots={false} />
      {DAY_LABELS.map((label, index) => (
        <text
          key={label}
          class="chart-day"
          x={(index * CHART_WIDTH) / 6}
          y={LABEL_Y}
          font-size="11"
          fill="#7C8DAB"
          text-anchor={labelAnchor(index)}
        >
          {label}
        </text>
      ))}
    </svg>
  );
}

export function WeekChart({ history }) {
  return (
    <section class="chart-panel glass">
      <h2 class="dash-heading">
        Évolution de la Protection <span class="dash-heading-note">(7 derniers jours)</span>
      </h2>
      {history.phase === "ready" ? (
        <Drawing events={history.data.events} />
      ) : (
        <div class={`chart-state ${history.phase}`}>
          {history.phase === "loading" ? "Chargement de l’historique…" : `⛔ ${history.error}`}
        </div>
      )}
      <div class="chart-legend">
        <span>
          <span class="chart-swatch scans" /> Scans effectués
        </span>
        <span>
          <span class="chart-swatch threats" /> Menaces détectées
        </span>
      </div>
    </section>
  );
}

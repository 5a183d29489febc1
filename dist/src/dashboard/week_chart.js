// The dashboard's seven-day chart: scans and threats per local day from the
// history, and where each point, grid line and label of the drawing goes.

export const CHART_WIDTH = 640;
export const CHART_HEIGHT = 152;
export const PLOT_HEIGHT = 130;
export const GRID_LINES = [32.5, 65, 97.5, 130];
export const LABEL_Y = 146;
export const DAY_LABELS = ["J-6", "J-5", "J-4", "J-3", "J-2", "Hier", "Auj."];

// Kinds whose events each stand for threats found: a quarantined file, a
// ransomware alert. Scan events are not added in, since each of their threats
// also has its own "Menaces" event.
const THREAT_KINDS = ["Menaces", "Protection"];

// Unix seconds of the start of the local day `back` days before `now`'s; the
// calendar does the daylight-saving steps.
function dayStart(now, back) {
  const date = new Date(now);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - back).getTime() / 1000;
}

// Index 0 is six days ago, 6 today; -1 for an event outside the week or
// without a date.
function dayIndex(now, epochSeconds) {
  if (epochSeconds <= 0) return -1;
  for (let index = 0; index < 7; index += 1) {
    const back = 6 - index;
    if (epochSeconds >= dayStart(now, back) && epochSeconds < dayStart(now, back - 1)) return index;
  }
  return -1;
}

// `now` in milliseconds, as Date.now() gives it.
export function dailyCounts(events, now) {
  const scans = [0, 0, 0, 0, 0, 0, 0];
  const threats = [0, 0, 0, 0, 0, 0, 0];
  for (const event of events) {
    const index = dayIndex(now, event.date_epoch);
    if (index < 0) continue;
    if (event.etype === "Analyses") scans[index] += 1;
    else if (THREAT_KINDS.includes(event.etype)) threats[index] += event.threats ?? 1;
  }
  return { scans, threats };
}

export function chartScale(scans, threats) {
  return Math.max(1, ...scans, ...threats);
}

export function chartPoints(values, scale) {
  return values.map((value, index) => ({
    x: (index * CHART_WIDTH) / 6,
    y: PLOT_HEIGHT - (value / scale) * PLOT_HEIGHT,
  }));
}

export function linePath(points) {
  return points.map((point, index) => `${index === 0 ? "M" : "L"}${point.x} ${point.y}`).join(" ");
}

export function labelAnchor(index) {
  if (index === 0) return "start";
  if (index === DAY_LABELS.length - 1) return "end";
  return "middle";
}

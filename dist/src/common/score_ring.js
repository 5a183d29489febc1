// The score ring's arithmetic: its eased climb, its colour and its geometry.

export const RING_DURATION_MS = 1200;
export const RING_STROKE = 11;

export function clampScore(value) {
  const number = Number(value);
  if (!Number.isFinite(number)) return 0;
  return Math.min(100, Math.max(0, number));
}

// Ease-out cubic from `start` to `target`, `elapsed` ms after the start.
export function easedValue(start, target, elapsed) {
  const progress = Math.min(1, Math.max(0, elapsed / RING_DURATION_MS));
  return start + (target - start) * (1 - (1 - progress) ** 3);
}

// The colour of the value shown at this moment, not of the value aimed at.
export function ringColour(shown) {
  if (shown >= 80) return "#34D399";
  if (shown >= 50) return "#F59E0B";
  return "#F43F5E";
}

export function ringGeometry(size) {
  const radius = (size - RING_STROKE - 8) / 2;
  return { radius, circumference: 2 * Math.PI * radius, centre: size / 2 };
}

// The dash offset that leaves the arc `shown` percent long.
export function arcOffset(circumference, shown) {
  return circumference * (1 - clampScore(shown) / 100);
}

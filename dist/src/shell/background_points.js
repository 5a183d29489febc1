// The background's points and lines, drawn once per mount and resize.

const MAX_POINTS = 42;
const AREA_PER_POINT = 28000;
const LINK_DISTANCE = 150;

export function pointCount(width, height) {
  return Math.min(MAX_POINTS, Math.floor((width * height) / AREA_PER_POINT));
}

export function randomPoints(width, height, random) {
  return Array.from({ length: pointCount(width, height) }, () => ({
    x: random() * width,
    y: random() * height,
  }));
}

// Pairs closer than the link distance, each with its line opacity.
export function links(points) {
  const found = [];
  for (let i = 0; i < points.length; i++) {
    for (let j = i + 1; j < points.length; j++) {
      const dx = points[i].x - points[j].x;
      const dy = points[i].y - points[j].y;
      const squared = dx * dx + dy * dy;
      if (squared >= LINK_DISTANCE * LINK_DISTANCE) continue;
      const strength = (1 - Math.sqrt(squared) / LINK_DISTANCE) * 0.5;
      found.push({ from: points[i], to: points[j], alpha: strength * 0.5 });
    }
  }
  return found;
}

// Points joined by faint lines behind everything; redrawn with new points at
// each mount and resize, never animated.

import { useEffect, useRef } from "preact/hooks";
import { links, randomPoints } from "./background_points.js";

function draw(canvas) {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) return;
  context.clearRect(0, 0, width, height);
  const points = randomPoints(width, height, Math.random);
  context.lineWidth = 1;
  for (const { from, to, alpha } of links(points)) {
    context.strokeStyle = `rgba(34,211,238,${alpha})`;
    context.beginPath();
    context.moveTo(from.x, from.y);
    context.lineTo(to.x, to.y);
    context.stroke();
  }
  context.fillStyle = "rgba(103,232,249,0.85)";
  for (const { x, y } of points) {
    context.beginPath();
    context.arc(x, y, 1.6, 0, Math.PI * 2);
    context.fill();
  }
}

export function BackgroundCanvas() {
  const canvas = useRef(null);
  useEffect(() => {
    const redraw = () => draw(canvas.current);
    redraw();
    window.addEventListener("resize", redraw);
    return () => window.removeEventListener("resize", redraw);
  }, []);
  return (
    <div class="background cyber-grid">
      <canvas ref={canvas} class="background-canvas" />
    </div>
  );
}

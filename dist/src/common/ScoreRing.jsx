// The circular score gauge. A new value animates from wherever the ring stands;
// with no value (none known yet, or none to be had) it draws the empty track
// and the placeholder instead of a score.

import { useEffect, useRef, useState } from "preact/hooks";
import {
  RING_DURATION_MS,
  RING_STROKE,
  arcOffset,
  easedValue,
  ringColour,
  ringGeometry,
} from "./score_ring.js";
import "./common.css";

const NEUTRAL = "#8595B3";

function useAnimatedValue(target) {
  const [shown, setShown] = useState(0);
  const current = useRef(0);
  useEffect(() => {
    if (target === null) return undefined;
    const start = current.current;
    const began = performance.now();
    let frame = requestAnimationFrame(function step() {
      const elapsed = performance.now() - began;
      current.current = easedValue(start, target, elapsed);
      setShown(current.current);
      frame = elapsed < RING_DURATION_MS ? requestAnimationFrame(step) : 0;
    });
    return () => cancelAnimationFrame(frame);
  }, [target]);
  return shown;
}

export function ScoreRing({ value, caption = "SÉCURITÉ", size = 140, placeholder = "—" }) {
  const target = typeof value === "number" && Number.isFinite(value) ? value : null;
  const shown = useAnimatedValue(target);
  const colour = target === null ? NEUTRAL : ringColour(shown);
  const { radius, circumference, centre } = ringGeometry(size);
  return (
    <div
      class="score-ring"
      style={{ width: `${size}px`, height: `${size}px`, "--ring": colour }}
      data-value={target === null ? "" : String(shown)}
    >
      <svg
        class="score-ring-drawing"
        width={size}
        height={size}
        viewBox={`0 0 ${size} ${size}`}
        style={{ filter: `drop-shadow(0 0 10px ${colour}99)` }}
      >
        <circle
          cx={centre}
          cy={centre}
          r={radius}
          fill="none"
          stroke="rgba(120,160,220,0.14)"
          stroke-width={RING_STROKE}
        />
        {target !== null && (
          <circle
            class="score-ring-arc"
            cx={centre}
            cy={centre}
            r={radius}
            fill="none"
            stroke={colour}
            stroke-width={RING_STROKE}
            stroke-linecap="round"
            stroke-dasharray={circumference}
            stroke-dashoffset={arcOffset(circumference, shown)}
            transform={`rotate(-90 ${centre} ${centre})`}
          />
        )}
      </svg>
      <div class="score-ring-centre">
        <div class="score-ring-value" style={{ textShadow: `0 0 16px ${colour}AA` }}>
          {target === null ? placeholder : `${Math.round(shown)}%`}
        </div>
        <div class="score-ring-caption">{caption}</div>
      </div>
    </div>
  );
}

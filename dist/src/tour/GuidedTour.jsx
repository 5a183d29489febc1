// The five-step welcome modal, in the page's one dialog: the main button has
// the focus, and Escape closes it as "Passer" does. It only shows texts; the
// shell decides when it is open and stores that it was seen.

import { useEffect, useRef, useState } from "preact/hooks";
import { accentStyle } from "../accent.js";
import { Dialog } from "../common/Dialog.jsx";
import { playSound } from "../sound.js";
import { TOUR_STEPS } from "./tour_steps.js";
import "./tour.css";

const SHOW_DELAY_MS = 30;
const CLOSE_DELAY_MS = 250;

function Dots({ current }) {
  return (
    <div class="tour-dots">
      {TOUR_STEPS.map((step, index) => (
        <span key={index} class={index === current ? "tour-dot current" : "tour-dot"} />
      ))}
    </div>
  );
}

export function GuidedTour({ onClose }) {
  const [step, setStep] = useState(0);
  const [shown, setShown] = useState(false);
  const closeTimer = useRef(null);
  const mainButton = useRef(null);

  useEffect(() => {
    playSound("welcome", 0.4);
    const timer = setTimeout(() => setShown(true), SHOW_DELAY_MS);
    return () => {
      clearTimeout(timer);
      clearTimeout(closeTimer.current);
    };
  }, []);

  const close = () => {
    if (closeTimer.current !== null) return;
    setShown(false);
    closeTimer.current = setTimeout(onClose, CLOSE_DELAY_MS);
  };
  const last = step === TOUR_STEPS.length - 1;
  const next = () => (last ? close() : setStep(step + 1));
  const current = TOUR_STEPS[step];

  return (
    <Dialog
      label="Visite guidée"
      layerClass={shown ? "tour-layer shown" : "tour-layer"}
      panelClass="tour-panel glass"
      panelStyle={accentStyle(current.colour)}
      focus={mainButton}
      onEscape={close}
    >
      <div class="tour-scanline scanline" />
      <button type="button" class="tour-close" aria-label="Fermer" onClick={close}>
        ✕
      </button>
      <div class="tour-step animate-fadeUp" key={step}>
        <div class="tour-icon">{current.icon}</div>
        <h2 class="tour-title">{current.title}</h2>
        <p class="tour-text">{current.text}</p>
      </div>
      <Dots current={step} />
      <div class="tour-buttons">
        <button type="button" class="tour-skip" onClick={close}>
          Passer
        </button>
        <button ref={mainButton} type="button" class="tour-next" onClick={next}>
          {last ? "Commencer" : "Suivant →"}
        </button>
      </div>
    </Dialog>
  );
}

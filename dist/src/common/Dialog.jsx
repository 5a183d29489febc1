// The one dialog of the page: a layer fixed to the window and a panel that
// holds the keyboard while it is open. The panel (or the element `focus`
// names) takes the focus when it opens, Tab and Shift+Tab go round inside it,
// Escape answers as `onEscape` says, and the focus goes back where it was once
// it closes. Only the dialog opened last listens, so that a dialog opened over
// another keeps the keys to itself.

import { useEffect, useRef } from "preact/hooks";
import { RootLayer } from "./RootLayer.jsx";
import "./common.css";

const opened = []; // the open dialogs, the latest last

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

function focusables(panel) {
  return [...panel.querySelectorAll(FOCUSABLE)].filter((element) => element.getClientRects().length > 0);
}

// The next element in the panel, going round; the panel itself when it holds none.
function moveFocus(panel, backwards) {
  const items = focusables(panel);
  if (items.length === 0) {
    panel.focus({ preventScroll: true });
    return;
  }
  const at = items.indexOf(document.activeElement);
  const step = backwards ? -1 : 1;
  const next = at === -1 ? (backwards ? items.length - 1 : 0) : (at + step + items.length) % items.length;
  items[next].focus({ preventScroll: true });
}

// Back to the element the dialog was opened from, or to the one it names
// when that is gone or cannot take the focus (a button disabled meanwhile).
function giveBack(before, returnFocus) {
  for (const target of [returnFocus, before]) {
    if (!(target instanceof HTMLElement) || !target.isConnected) continue;
    target.focus({ preventScroll: true });
    if (document.activeElement === target) return;
  }
}

function useKeyboardHold(panel, focus, onEscape, returnFocus) {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  const back = useRef(returnFocus);
  back.current = returnFocus;
  useEffect(() => {
    const before = document.activeElement;
    const self = {};
    opened.push(self);
    const latest = () => opened[opened.length - 1] === self;
    (focus?.current ?? panel.current).focus({ preventScroll: true });
    const onKey = (event) => {
      if (!latest()) return;
      if (event.key === "Escape") {
        event.preventDefault();
        escape.current();
      } else if (event.key === "Tab") {
        event.preventDefault();
        moveFocus(panel.current, event.shiftKey);
      }
    };
    // Focus that lands behind the layer (a click, a script) comes back.
    const onFocusIn = (event) => {
      if (latest() && panel.current && !panel.current.contains(event.target)) {
        panel.current.focus({ preventScroll: true });
      }
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("focusin", onFocusIn);
      opened.splice(opened.indexOf(self), 1);
      giveBack(before, back.current);
    };
  }, []);
}

// label: the dialog's name for assistive technology. onLayerClick: a click on
// the dark layer around the panel (none: nothing happens). returnFocus: the
// element that gets the focus back first, when the one the dialog was opened
// from is not the right one (it was disabled while a task ran).
export function Dialog({
  label,
  layerClass,
  panelClass,
  panelStyle,
  focus,
  returnFocus,
  onEscape,
  onLayerClick,
  children,
}) {
  const panel = useRef(null);
  useKeyboardHold(panel, focus, onEscape, returnFocus);
  return (
    <RootLayer>
      <div class={layerClass} onClick={onLayerClick}>
        <div
          ref={panel}
          class={panelClass}
          style={panelStyle}
          role="dialog"
          aria-modal="true"
          aria-label={label}
          tabIndex={-1}
          onClick={(event) => event.stopPropagation()}
        >
          {children}
        </div>
      </div>
    </RootLayer>
  );
}

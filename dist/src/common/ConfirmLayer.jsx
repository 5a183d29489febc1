// A question asked before an action, over a dark layer fixed to the window:
// its title, its text, an optional list, any further content, and the
// buttons it is given. A click on the layer or Escape answers as cancel does;
// focus moves into the question and goes back where it was once it closes.

import { useEffect, useRef } from "preact/hooks";
import { RootLayer } from "./RootLayer.jsx";
import "./common.css";

// list: { class, itemClass, items: [{ key, content, title? }] }
// buttons: [{ text, class, onClick, disabled? }]
// compact: the settings' narrower, opaque panel with smaller type.
export function ConfirmLayer({
  label,
  glyph,
  title,
  text,
  list,
  buttons,
  onCancel,
  compact = false,
  extraClass = "",
  children,
}) {
  const panel = useRef(null);
  useFocusWhileOpen(panel);
  useEscape(onCancel);
  return (
    <RootLayer>
      <div class={`window-layer confirm-layer${compact ? " confirm-compact" : ""}`} onClick={onCancel}>
        <div
          ref={panel}
          class={`confirm-panel glass ${extraClass}`.trim()}
          role="dialog"
          aria-label={label}
          tabIndex={-1}
          onClick={(event) => event.stopPropagation()}
        >
          <div class="confirm-head">
            {glyph !== undefined && <span class="confirm-glyph">{glyph}</span>}
            <span class="confirm-title">{title}</span>
          </div>
          {text !== undefined && <p class="confirm-text">{text}</p>}
          {list !== undefined && (
            <ul class={list.class}>
              {list.items.map((item) => (
                <li key={item.key} class={list.itemClass} title={item.title}>
                  {item.content}
                </li>
              ))}
            </ul>
          )}
          {children}
          <div class="confirm-buttons">
            {buttons.map((button, index) => (
              <button
                key={index}
                type="button"
                class={button.class}
                disabled={button.disabled}
                onClick={button.onClick}
              >
                {button.text}
              </button>
            ))}
          </div>
        </div>
      </div>
    </RootLayer>
  );
}

function useFocusWhileOpen(panel) {
  useEffect(() => {
    const before = document.activeElement;
    panel.current.focus({ preventScroll: true });
    return () => {
      // The element may have gone with the question (a closed row).
      if (before instanceof HTMLElement && before.isConnected) before.focus({ preventScroll: true });
    };
  }, []);
}

function useEscape(onCancel) {
  useEffect(() => {
    const onKey = (event) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      onCancel();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onCancel]);
}

// A question asked before an action, in the page's one dialog: its title,
// its text, an optional list, any further content, and the buttons it is
// given. A click on the layer or Escape answers as cancel does.

import { Dialog } from "./Dialog.jsx";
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
  return (
    <Dialog
      label={label}
      layerClass={`window-layer confirm-layer${compact ? " confirm-compact" : ""}`}
      panelClass={`confirm-panel glass ${extraClass}`.trim()}
      onEscape={onCancel}
      onLayerClick={onCancel}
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
    </Dialog>
  );
}

// The centred block that stands in for a list: loading, empty, no match, or
// the failure text of a load that did not work.

import "./common.css";

export function ListState({ glyph, title, text, tone = "", extraClass = "" }) {
  return (
    <div class={`list-state ${tone} ${extraClass}`.trim()} role={tone === "failed" ? "alert" : undefined}>
      <div class="list-state-glyph">{glyph}</div>
      <div class="list-state-title">{title}</div>
      {text !== undefined && <div class="list-state-text">{text}</div>}
    </div>
  );
}

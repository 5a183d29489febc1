// The left column: brand, the seven entries under their section labels, and a
// footer card with the state of real-time protection.

import { PAGES, SECTIONS } from "./pages.js";
import { useProtectionState } from "../common/protection_state.js";

function Brand() {
  return (
    <div class="sidebar-brand">
      <div class="sidebar-logo">🛡</div>
      <div>
        <div class="sidebar-product">
          TA<span class="neon-cyan">LVO</span>
        </div>
        <div class="sidebar-tagline">Security Suite</div>
      </div>
    </div>
  );
}

function Entry({ index, page, selected, onSelect }) {
  return (
    <button
      type="button"
      class={selected ? "nav-entry selected" : "nav-entry"}
      aria-current={selected ? "page" : undefined}
      onClick={() => onSelect(index)}
    >
      <span class="nav-glyph">{page.glyph}</span>
      <span class="nav-label">{page.label}</span>
    </button>
  );
}

const FOOTER_STATES = {
  active: "Moteur TALVO · Actif",
  inactive: "Protection désactivée",
  loading: "Moteur TALVO · …",
  unknown: "État de la protection inconnu",
};

function Footer({ visible }) {
  const state = useProtectionState(visible);
  return (
    <div class="sidebar-footer" data-state={state}>
      <div class="sidebar-footer-name">🛡 TALVO ANTIVIRUS</div>
      <div class="sidebar-footer-state">
        <span class="sidebar-footer-dot" />
        {FOOTER_STATES[state]}
      </div>
    </div>
  );
}

export function Sidebar({ current, onSelect, visible = true }) {
  return (
    <nav class="sidebar">
      <Brand />
      {SECTIONS.map((section) => (
        <div class="nav-section" key={section}>
          <div class="nav-section-label">{section}</div>
          {PAGES.map((page, index) =>
            page.section === section ? (
              <Entry
                key={index}
                index={index}
                page={page}
                selected={index === current}
                onSelect={onSelect}
              />
            ) : null,
          )}
        </div>
      ))}
      <Footer visible={visible} />
    </nav>
  );
}

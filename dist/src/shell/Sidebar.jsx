// The left column: brand, the seven entries under their section labels, and a
// fixed footer card.

import { PAGES, SECTIONS } from "./pages.js";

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

function Footer() {
  return (
    <div class="sidebar-footer">
      <div class="sidebar-footer-name">🛡 TALVO ANTIVIRUS</div>
      <div class="sidebar-footer-state">
        <span class="sidebar-footer-dot" />
        Moteur TALVO · Actif
      </div>
    </div>
  );
}

export function Sidebar({ current, onSelect }) {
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
      <Footer />
    </nav>
  );
}

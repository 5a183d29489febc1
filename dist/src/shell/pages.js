// The sidebar's entries, by page index.

export const PAGES = [
  { glyph: "🏠", label: "Tableau de bord", section: "NAVIGATION" },
  { glyph: "🛡️", label: "Protection", section: "NAVIGATION" },
  { glyph: "🔒", label: "Quarantaine", section: "NAVIGATION" },
  { glyph: "📊", label: "Historique", section: "NAVIGATION" },
  { glyph: "⚙️", label: "Paramètres", section: "NAVIGATION" },
  { glyph: "⚡", label: "Optimisation", section: "OUTILS" },
  { glyph: "🔍", label: "Scanner", section: "OUTILS" },
];

export const DASHBOARD_PAGE = 0;
export const PROTECTION_PAGE = 1;
export const QUARANTINE_PAGE = 2;
export const HISTORY_PAGE = 3;
export const SETTINGS_PAGE = 4;
export const OPTIMISATION_PAGE = 5;
export const SCANNER_PAGE = 6;
export const SECTIONS = ["NAVIGATION", "OUTILS"];

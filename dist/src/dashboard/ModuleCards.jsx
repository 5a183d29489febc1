// The four protection modules, each with a badge that says what is true of it.

import { accentStyle } from "../accent.js";

const NEUTRAL = "#8595B3";
const DANGER = "#F43F5E";
// "Actif" is always green, whatever the module's own colour: red says alarm.
const ACTIVE = "#10B981";

const BADGES = {
  on: () => ({ text: "Actif", colour: ACTIVE }),
  off: () => ({ text: "Inactif", colour: DANGER }),
  loading: () => ({ text: "…", colour: NEUTRAL }),
  unknown: () => ({ text: "Inconnu", colour: NEUTRAL }),
  none: () => ({ text: "Sans objet sous Linux", colour: NEUTRAL }),
};

// Real-time protection and the ransomware defence run together.
function realtimeBadge(state) {
  return { active: "on", inactive: "off", loading: "loading", unknown: "unknown" }[state];
}

function driveWatchBadge(load) {
  if (load.phase === "loading") return "loading";
  if (load.phase === "failed") return "unknown";
  const running = load.data.drive_watch_active;
  if (running === null) return "unknown";
  return running ? "on" : "off";
}

function modules(state, load) {
  return [
    {
      icon: "🛡️",
      colour: "#10B981",
      name: "Protection en temps réel",
      description: "Analyse continue des fichiers et processus.",
      badge: realtimeBadge(state),
    },
    {
      icon: "🚨",
      colour: "#F43F5E",
      name: "Protection Anti-Ransomware",
      description: "Détection comportementale des ransomwares.",
      badge: realtimeBadge(state),
    },
    {
      icon: "🔧",
      colour: "#8B5CF6",
      name: "Protection du Registre",
      description: "Linux n’a pas de registre : sa configuration est faite de fichiers.",
      badge: "none",
    },
    {
      icon: "🔌",
      colour: "#22D3EE",
      name: "Protection USB",
      description: "Analyse automatique des périphériques USB.",
      badge: driveWatchBadge(load),
    },
  ];
}

function ModuleCard({ module }) {
  const badge = BADGES[module.badge](module.colour);
  return (
    <div class={`module-card glass glass-hover badge-${module.badge}`} style={accentStyle(module.colour)}>
      <div class="module-icon">{module.icon}</div>
      <div class="module-text">
        <div class="module-name">{module.name}</div>
        <div class="module-description">{module.description}</div>
      </div>
      <span class="module-badge" style={accentStyle(badge.colour)}>
        {badge.text}
      </span>
    </div>
  );
}

export function ModuleCards({ state, load }) {
  return (
    <section>
      <h2 class="dash-section-heading">Modules de Protection</h2>
      <div class="module-grid">
        {modules(state, load).map((module) => (
          <ModuleCard key={module.name} module={module} />
        ))}
      </div>
    </section>
  );
}

// The protection modules. Each one either has a switch wired to the native
// facility behind it, or shows what is true of it without a switch.

export const FILE_AND_NETWORK = "Protection Fichiers et Réseau";
export const ADVANCED = "Protection Avancée";

// `control`: "realtime" and "web" switch a native facility; "follows" shows the
// real-time state and "drives" the removable-drive watcher's; "fixed" shows a
// badge text and says why there is no switch.
export const MODULES = [
  {
    group: FILE_AND_NETWORK,
    key: "files",
    icon: "📄",
    colour: "#6366F1",
    name: "Protection Fichiers",
    tag: "Surveillance des fichiers",
    description: "Analyse tous les fichiers nouveaux ou modifiés en temps réel.",
    control: "realtime",
  },
  {
    group: FILE_AND_NETWORK,
    key: "web",
    icon: "🌐",
    colour: "#3B82F6",
    name: "Protection Web",
    tag: "Blocage sites malveillants",
    description: "Bloque l'accès aux sites web dangereux et au phishing.",
    control: "web",
  },
  {
    group: FILE_AND_NETWORK,
    key: "usb",
    icon: "🔌",
    colour: "#22D3EE",
    name: "Protection USB",
    tag: "Scan automatique USB",
    description: "Analyse automatiquement les périphériques USB connectés.",
    control: "drives",
  },
  {
    group: FILE_AND_NETWORK,
    key: "net",
    icon: "📡",
    colour: "#8B5CF6",
    name: "Moniteur Réseau",
    tag: "Surveillance connexions",
    description: "Surveille les connexions réseau suspectes.",
    control: "fixed",
    badge: "Non disponible",
    reason: "Pas de surveillance continue : la liste des connexions se lit plus bas.",
  },
  {
    group: ADVANCED,
    key: "ransom",
    icon: "🛡️",
    colour: "#F43F5E",
    name: "Anti-Ransomware",
    tag: "Protection rançongiciels",
    description: "Protège contre les attaques de rançongiciels et le chiffrement malveillant.",
    control: "follows",
    reason: "Fonctionne avec la protection en temps réel.",
    offReason:
      "Désactivé dans les Paramètres (analyse heuristique avancée) : les fichiers restent analysés en temps réel.",
  },
  {
    group: ADVANCED,
    key: "sandbox",
    icon: "📦",
    colour: "#6366F1",
    name: "Sandbox",
    tag: "Sans exécution",
    description: "Analyse statique isolée d’un fichier suspect, sans jamais l’exécuter.",
    control: "fixed",
    badge: "À la demande",
    reason: "Analyse d’un fichier choisi, depuis la page Scanner.",
  },
];

export function modulesOf(group) {
  return MODULES.filter((module) => module.group === group);
}

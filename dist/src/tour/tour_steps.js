export const TOUR_STEPS = [
  {
    icon: "🛡️",
    colour: "#10B981",
    title: "Bienvenue sur TALVO",
    text: "Votre antivirus nouvelle génération TALVO Antivirus. Faisons un tour rapide.",
  },
  {
    icon: "📊",
    colour: "#3B82F6",
    title: "Tableau de bord",
    text: "Visualisez en un coup d’œil votre score de sécurité, vos statistiques et l’état de la protection en temps réel.",
  },
  {
    icon: "🔍",
    colour: "#22D3EE",
    title: "Analyse intelligente",
    text: "Scannez un fichier ou un dossier. Le moteur TALVO détecte les menaces grâce à ses règles intégrées — rapide et précis.",
  },
  {
    icon: "⚡",
    colour: "#F59E0B",
    title: "Optimisation",
    text: "TALVO repère les applications trop gourmandes et vous suggère comment libérer de la mémoire et accélérer votre PC.",
  },
  {
    icon: "💡",
    colour: "#8B5CF6",
    title: "Suggestions intelligentes",
    text: "Nouvelle version du programme, analyses recommandées, apps gourmandes : TALVO vous prévient au bon moment.",
  },
];

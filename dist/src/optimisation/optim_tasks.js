// The optimisation run's fixed tasks and the texts of its report. Pure: the
// page and the tests share them.

import { count, list, record, text } from "../common/records.js";
import { counted, freedText, frInteger, plural } from "../format.js";

export const TASKS = [
  {
    group: "cleaning",
    key: "temp",
    icon: "🗑️",
    colour: "#6366F1",
    name: "Fichiers Temporaires",
    tag: "Cache et fichiers temp",
    description:
      "Vide les dossiers temporaires, le cache Internet et les rapports d’erreurs (sous-dossiers compris). En mode approfondi, aussi le dossier temporaire du système.",
    ticked: true,
  },
  {
    group: "cleaning",
    key: "recycle",
    icon: "🗑️",
    colour: "#F59E0B",
    name: "Corbeille",
    tag: "Vider la corbeille",
    description:
      "Vide définitivement la corbeille. Irréversible : vérifiez qu'elle ne contient rien d'utile.",
    ticked: false,
  },
  {
    group: "cleaning",
    key: "registry",
    icon: "📋",
    colour: "#3B82F6",
    name: "Historique récent",
    tag: "Documents récents et miniatures",
    description: "Efface la liste des documents récents et le cache des miniatures de votre session.",
    ticked: false,
  },
  {
    group: "performance",
    key: "defrag",
    icon: "💿",
    colour: "#6366F1",
    name: "Disque /",
    tag: "Analyse de fragmentation",
    description:
      "Analyse la fragmentation des fichiers du disque système /. Le système de fichiers optimise ensuite le disque de lui-même.",
    ticked: false,
  },
  {
    group: "performance",
    key: "startup",
    icon: "🚀",
    colour: "#10B981",
    name: "Démarrage",
    tag: "Bilan du démarrage",
    description:
      "Compte les programmes lancés avec la session. Désactivez ceux qui sont inutiles dans « Programmes au démarrage », plus bas.",
    ticked: true,
  },
  {
    group: "performance",
    key: "services",
    icon: "⚙️",
    colour: "#F43F5E",
    name: "Services système",
    tag: "Bilan des services",
    description:
      "Compte les services système en cours d’exécution. Arrêtez ceux qui ralentissent le PC dans « Services », plus bas.",
    ticked: false,
  },
];

export function initialTicks() {
  return Object.fromEntries(TASKS.map((task) => [task.key, task.ticked]));
}

export function tickedTasks(ticks) {
  return TASKS.filter((task) => ticks[task.key] === true);
}

// round((i + 0.5) / n × 100), halves upwards, in whole numbers.
export function taskPercent(index, total) {
  return Math.floor(((2 * index + 1) * 100 + total) / (2 * total));
}

export function freedMegabytes(bytes) {
  return Math.floor(count(bytes) / 1024 / 1024);
}

export function failureLine(task, error) {
  return `• ${task.name} : ${error}`;
}

// The temporary-files lines of one CleanReport, and the megabytes and bytes
// it freed.
export function cleanLines(answer, deepAsked) {
  const report = record(answer);
  const freedBytes = count(report.bytes_freed);
  const freed = freedMegabytes(freedBytes);
  const elevated = report.elevated === true;
  const lines = [
    `• Fichiers temporaires : ${counted(report.files_deleted, "fichier", "fichiers")} et ${counted(report.dirs_deleted, "dossier", "dossiers")} ${plural(count(report.files_deleted) + count(report.dirs_deleted), "supprimé", "supprimés")}, ${freedText(freedBytes)}.`,
  ];
  const scheduled = count(report.scheduled_reboot);
  if (scheduled !== 0) {
    const will = scheduled >= 2 ? "seront supprimés" : "sera supprimé";
    lines.push(`   ${counted(scheduled, "fichier", "fichiers")} en cours d'utilisation ${will} au prochain redémarrage.`);
  }
  const locked = count(report.locked);
  if (locked !== 0) {
    const advice = elevated ? "" : " — le nettoyage approfondi peut les programmer pour le redémarrage";
    const left = locked >= 2 ? "utilisés par un programme ouvert ont été laissés" : "utilisé par un programme ouvert a été laissé";
    lines.push(`   ${counted(locked, "fichier", "fichiers")} ${left} en place${advice}.`);
  }
  if (deepAsked && !elevated) {
    lines.push("   Nettoyage approfondi non autorisé : seuls vos dossiers ont été traités.");
  }
  return { lines, freed, freedBytes };
}

const ANALYSIS_PREFIX = /^\s*(?:COMMENTAIRES|VERBOSE)\s*:\s*/i;

// The one line of a disk analysis output worth reporting.
export function defragSummary(output) {
  const lines = text(output)
    .split("\n")
    .map((line) => line.replace(/\r$/, "").replace(ANALYSIS_PREFIX, "").trim())
    .filter((line) => line !== "");
  const fragmentation = lines.find((line) => /fragment/i.test(line) && line.includes("%"));
  if (fragmentation !== undefined) return fragmentation;
  const advice = lines.find((line) => /recommand|recommend/i.test(line));
  return advice ?? "analyse terminée.";
}

export function startupLine(answer) {
  const entries = list(answer);
  const enabled = entries.filter((entry) => record(entry).enabled === true).length;
  const disabled = entries.length - enabled;
  const already = disabled > 0 ? ` (${frInteger(disabled)} déjà ${plural(disabled, "désactivé", "désactivés")})` : "";
  const start = plural(enabled, "se lance", "se lancent");
  return `• Démarrage : ${counted(enabled, "programme", "programmes")} ${start} avec la session${already}. Désactivez les inutiles dans « Programmes au démarrage ».`;
}

export function servicesLine(answer) {
  return `• Services : ${counted(answer, "service système", "services système")} en cours d'exécution. Aucun n'a été modifié.`;
}

export function doneBody(taskCount, freedBytes) {
  const freed = freedBytes > 0 ? ` · ${freedText(freedBytes)}` : "";
  return `${counted(taskCount, "tâche exécutée", "tâches exécutées")}${freed}.`;
}

// "1 tâche d'optimisation exécutée.", "2 tâches d'optimisation exécutées."
export function actionDetail(taskCount) {
  return `${counted(taskCount, "tâche d'optimisation exécutée", "tâches d'optimisation exécutées")}.`;
}

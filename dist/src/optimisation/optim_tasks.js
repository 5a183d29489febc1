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
      "Vide votre dossier temporaire et le cache de vos applications, dont le cache Internet (sous-dossiers compris). En mode approfondi, aussi le dossier temporaire du système et les rapports d’erreurs.",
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

// Why files stayed, in the report's order: [field, singular, plural].
const LEFT_REASONS = [
  ["locked_open", "fichier ouvert par un programme", "fichiers ouverts par un programme"],
  ["locked_recent", "fichier récent (moins de 24 h)", "fichiers récents (moins de 24 h)"],
  ["locked_other_user", "fichier d’un autre utilisateur", "fichiers d’un autre utilisateur"],
  ["locked_unknown", "fichier peut-être ouvert par un programme", "fichiers peut-être ouverts par un programme"],
  ["locked_folders", "dossier encore utile", "dossiers encore utiles"],
  ["locked_refused", "fichier dont le système a refusé la suppression", "fichiers dont le système a refusé la suppression"],
  ["locked_unreadable_folders", "dossier illisible", "dossiers illisibles"],
];

// "3 éléments laissés en place : 1 fichier ouvert par un programme, 2 fichiers
// récents (moins de 24 h)." The reasons are named when they add up to the total.
function leftLine(report) {
  const locked = count(report.locked);
  const reasons = LEFT_REASONS.filter(([field]) => count(report[field]) !== 0);
  const named = reasons.reduce((sum, [field]) => sum + count(report[field]), 0);
  const total = `${counted(locked, "élément", "éléments")} ${plural(locked, "laissé", "laissés")} en place`;
  if (named !== locked) return `   ${total}.`;
  const parts = reasons.map(([field, singular, pluralForm]) => counted(report[field], singular, pluralForm));
  return `   ${total} : ${parts.join(", ")}.`;
}

function unreadableLine(programs) {
  const whose = plural(programs, "son", "leur");
  return `   ${counted(programs, "programme", "programmes")} dont les fichiers ouverts ne peuvent pas être lus : les fichiers touchés depuis ${whose} démarrage sont laissés en place.`;
}

// The elevated clean left the user's own folders alone: their exclusions were not known.
function userFoldersLine(cause) {
  return `   Vos dossiers n’ont pas été nettoyés, faute de pouvoir lire vos exclusions : ${cause}. Seuls les dossiers du système l’ont été.`;
}

function fallbackLine(report) {
  const cause = text(report.elevation_failure).trim();
  const why = cause !== "" ? ` Cause : ${cause}.` : "";
  return `   Nettoyage approfondi non fait.${why} Le nettoyage ordinaire de vos dossiers a été fait à la place.`;
}

// The temporary-files lines of one CleanReport, and the megabytes and bytes
// it freed. Nothing is ever kept for a restart here: what stays is told why.
export function cleanLines(answer, deepAsked) {
  const report = record(answer);
  const freedBytes = count(report.bytes_freed);
  const freed = freedMegabytes(freedBytes);
  const lines = [
    `• Fichiers temporaires : ${counted(report.files_deleted, "fichier", "fichiers")} et ${counted(report.dirs_deleted, "dossier", "dossiers")} ${plural(count(report.files_deleted) + count(report.dirs_deleted), "supprimé", "supprimés")}, ${freedText(freedBytes)}.`,
  ];
  if (count(report.locked) !== 0) lines.push(leftLine(report));
  const programs = count(report.unreadable_programs);
  if (programs !== 0) lines.push(unreadableLine(programs));
  const refusal = text(report.user_folders_refusal).trim();
  if (refusal !== "") lines.push(userFoldersLine(refusal));
  if (deepAsked && report.elevated !== true) lines.push(fallbackLine(report));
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

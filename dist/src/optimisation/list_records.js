// Readers of the startup, services and process answers, and the table that
// names the memory-hungry applications.

import { count, list, record, text } from "../common/records.js";

const APPLICATIONS = [
  { contains: "chrome", icon: "🌐", colour: "#3B82F6", display: "Google Chrome" },
  { contains: "edge", icon: "🌐", colour: "#22D3EE", display: "Microsoft Edge" },
  { contains: "firefox", icon: "🦊", colour: "#F59E0B", display: "Firefox" },
  { contains: "teams", icon: "💬", colour: "#8B5CF6", display: "Microsoft Teams" },
  { contains: "spotify", icon: "🎵", colour: "#10B981", display: "Spotify" },
  { contains: "discord", icon: "🎮", colour: "#22D3EE", display: "Discord" },
  { contains: "code", icon: "🧩", colour: "#3B82F6", display: "VS Code" },
  { contains: "docker", icon: "🐳", colour: "#22D3EE", display: "Docker Desktop" },
  { contains: "node", icon: "🟩", colour: "#10B981", display: "Node.js" },
];

export function withoutExe(name) {
  return name.replace(/\.exe$/i, "");
}

export function greedyRow(process) {
  const row = record(process);
  const name = text(row.name);
  const lower = name.toLowerCase();
  const known = APPLICATIONS.find((application) => lower.includes(application.contains));
  return {
    name,
    display: known ? known.display : withoutExe(name),
    icon: known ? known.icon : "⚙️",
    colour: known ? known.colour : "#8595B3",
    mem_mb: count(row.mem_mb),
    cpu: count(row.cpu),
    // What the question before a close shows: how many processes, and the
    // command lines of the first few.
    count: count(row.count),
    commands: list(row.commands).map((command) => text(command)),
  };
}

export function readGreedyRows(snapshot) {
  return list(record(snapshot).processes).map(greedyRow);
}

// Bar width in percent of the largest visible row.
export function memoryShare(memory, rows) {
  const largest = Math.max(1, ...rows.map((row) => row.mem_mb));
  return Math.min(100, (memory / largest) * 100);
}

// An entry is named to the native side by its key (the bytes of its file
// name), so that two file names that read alike stay two entries.
export function readStartup(answer) {
  return list(answer).map((entry) => {
    const item = record(entry);
    const name = text(item.name);
    return {
      name,
      display: text(item.display) || name,
      command: text(item.command),
      location: text(item.location),
      enabled: item.enabled === true,
      can_toggle: item.can_toggle === true,
      reason: text(item.reason),
      key: text(item.key) || name,
    };
  });
}

// The record keeps the Windows names of where an entry lives; the row says
// whose session folder it is: the user's own or the system's.
const LOCATION_WORDS = { HKCU: "Utilisateur", HKLM: "Système" };

export function locationWord(location) {
  return LOCATION_WORDS[location] ?? location;
}

// The program's own autostart entry, talvo.desktop, and no other.
export function isOwnEntry(entry) {
  return entry.name === "talvo";
}

export function sameEntry(one, other) {
  return one.key === other.key && one.location === other.location;
}

export function readServices(answer) {
  return list(answer).map((entry) => {
    const item = record(entry);
    return {
      name: text(item.name),
      display: text(item.display),
      description: text(item.description),
      running: item.running === true,
      mem_mb: count(item.mem_mb),
      shared: item.shared === true,
      kind: text(item.kind),
      stopped_by_talvo: item.stopped_by_talvo === true,
    };
  });
}

export function serviceState(service) {
  if (service.running) return "En cours";
  return service.stopped_by_talvo ? "Arrêté par TALVO" : "Arrêté";
}

// Number and date forms of the pages, as the native side writes them too:
// counts grouped the French way with a narrow no-break space, decimals with a
// comma.

const GROUP_SEPARATOR = "\u202F";

function finite(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

// 1234567 → "1 234 567" (U+202F between the groups).
export function frInteger(value) {
  const number = Math.trunc(finite(value));
  const digits = String(Math.abs(number));
  const grouped = digits.replace(/\B(?=(\d{3})+(?!\d))/g, GROUP_SEPARATOR);
  return number < 0 ? `-${grouped}` : grouped;
}

// A decimal with a comma and the given number of decimals: 7.2 → "7,20".
export function fixed(value, decimals) {
  return finite(value).toFixed(decimals).replace(".", ",");
}

// A count with its noun, singular up to 1 as French has it: "0 fichier",
// "1 fichier", "2 fichiers", "1 234 fichiers".
export function counted(value, singular, pluralForm) {
  return `${frInteger(value)} ${plural(value, singular, pluralForm)}`;
}

// The word that agrees with a count: "supprimé" for 0 or 1, else "supprimés".
export function plural(value, singular, pluralForm) {
  return Math.abs(Math.trunc(finite(value))) >= 2 ? pluralForm : singular;
}

// Milliseconds as seconds: 1234 → "1,23 s".
export function seconds(milliseconds) {
  return `${fixed(finite(milliseconds) / 1000, 2)} s`;
}

// Decimal gigabytes: 14.6 → "14,6 Go".
export function gigabytes(value) {
  return `${fixed(value, 1)} Go`;
}

function twoDigits(number) {
  return String(number).padStart(2, "0");
}

// Unix seconds as local "dd/mm/yyyy hh:mm"; 0 means no date.
export function frDate(epochSeconds) {
  const value = finite(epochSeconds);
  if (value === 0) return "—";
  const date = new Date(value * 1000);
  const year = String(date.getFullYear()).padStart(4, "0");
  const day = `${twoDigits(date.getDate())}/${twoDigits(date.getMonth() + 1)}/${year}`;
  return `${day} ${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`;
}

const SIZE_UNITS = [
  ["Ko", 1e3],
  ["Mo", 1e6],
  ["Go", 1e9],
];

// A size in the unit that shows it as a figure that is not zero: "68 octets",
// "1,0 Mo", "153,0 Go". Units are decimal, as the drives' sizes are; a figure
// that would read 1000.0 takes the next unit.
export function byteSize(bytes) {
  const value = Math.max(0, Math.trunc(finite(bytes)));
  if (value < 1000) return counted(value, "octet", "octets");
  let unit = 0;
  while (unit < SIZE_UNITS.length - 1 && Number((value / SIZE_UNITS[unit][1]).toFixed(1)) >= 1000) {
    unit += 1;
  }
  const [name, size] = SIZE_UNITS[unit];
  return `${fixed(value / size, 1)} ${name}`;
}

// A total time in whole minutes: "3h 47m", "59m".
export function totalTime(milliseconds) {
  const minutes = Math.round(finite(milliseconds) / 60000);
  if (minutes >= 60) return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
  return `${minutes}m`;
}

// One event's duration in whole seconds: "59s", "1m 12s"; empty for none.
export function eventDuration(milliseconds) {
  const value = finite(milliseconds);
  if (value <= 0) return "";
  const secondsCount = Math.round(value / 1000);
  if (secondsCount < 60) return `${secondsCount}s`;
  return `${Math.floor(secondsCount / 60)}m ${secondsCount % 60}s`;
}

// "5,2 Mo libérés", "0 octet libéré".
export function freedText(bytes) {
  return `${byteSize(bytes)} libéré${finite(bytes) >= 2 ? "s" : ""}`;
}

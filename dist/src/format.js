// Number and date forms of the pages, as the native side writes them too
// (src/french/figures.cpp), both checked against tests/french/number_forms.json:
// figures grouped the French way with a narrow no-break space, decimals with
// a comma, halves rounded away from zero, the singular below 2.

const GROUP_SEPARATOR = "\u202F";

function finite(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

function grouped(digits) {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, GROUP_SEPARATOR);
}

// 1234567 → "1 234 567" (U+202F between the groups).
export function frInteger(value) {
  const number = Math.trunc(finite(value));
  const digits = grouped(String(Math.abs(number)));
  return number < 0 ? `-${digits}` : digits;
}

// A decimal with a comma and the given number of decimals, grouped, the
// exact half away from zero (toFixed's rule): 7.25 → "7,3", 7.2 → "7,20".
export function fixed(value, decimals) {
  const number = finite(value);
  const [whole, fraction] = Math.abs(number).toFixed(decimals).split(".");
  const sign = number < 0 && /[1-9]/.test(whole + (fraction ?? "")) ? "-" : "";
  return `${sign}${grouped(whole)}${fraction === undefined ? "" : `,${fraction}`}`;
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

// Decimal gigabytes as a size: 14.6 → "14,6 Go", 2000.4 → "2,0 To".
export function gigabytes(value) {
  return byteSize(finite(value) * 1e9);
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
  ["Ko", 1000n],
  ["Mo", 1000000n],
  ["Go", 1000000000n],
  ["To", 1000000000000n],
];

// Tenths of a unit, the half away from zero, in exact integers.
function tenths(bytes, size) {
  return (bytes * 10n + size / 2n) / size;
}

function shownSize(bytes) {
  let unit = 0;
  while (unit < SIZE_UNITS.length - 1 && tenths(bytes, SIZE_UNITS[unit][1]) >= 10000n) unit += 1;
  return { tenths: tenths(bytes, SIZE_UNITS[unit][1]), name: SIZE_UNITS[unit][0] };
}

function wholeBytes(bytes) {
  return BigInt(Math.max(0, Math.trunc(finite(bytes))));
}

// A size in the unit that shows it as a figure that is not zero: "68 octets",
// "1,0 Mo", "153,0 Go", "2,0 To". Units are decimal, as the drives' sizes
// are; a figure that would read 1000,0 takes the next unit.
export function byteSize(bytes) {
  const value = wholeBytes(bytes);
  if (value < 1000n) return counted(Number(value), "octet", "octets");
  const shown = shownSize(value);
  return `${grouped(String(shown.tenths / 10n))},${shown.tenths % 10n} ${shown.name}`;
}

// Whether a size reads as 2 or more once written ("2,0 Ko" but "1,9 Mo"),
// the figure its words agree with.
export function sizeReadsPlural(bytes) {
  const value = wholeBytes(bytes);
  return value < 1000n ? value >= 2n : shownSize(value).tenths >= 20n;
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

// "5,2 Mo libérés", "1,5 Mo libéré", "0 octet libéré".
export function freedText(bytes) {
  return `${byteSize(bytes)} ${sizeReadsPlural(bytes) ? "libérés" : "libéré"}`;
}

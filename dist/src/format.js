// Number and date forms of the pages. Decimals always use a point; only counts
// are grouped the French way, with a narrow no-break space.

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

// A decimal with a point and the given number of decimals.
export function fixed(value, decimals) {
  return finite(value).toFixed(decimals);
}

// Milliseconds as seconds: 1234 → "1.23 s".
export function seconds(milliseconds) {
  return `${fixed(finite(milliseconds) / 1000, 2)} s`;
}

// Bytes in kibibytes: 2048 → "2.0 Ko".
export function kibibytes(bytes) {
  return `${fixed(finite(bytes) / 1024, 1)} Ko`;
}

// Decimal gigabytes: 14.6 → "14.6 Go".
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

// Bytes in mebibytes with one decimal: 2400000 → "2.3 Mo".
export function mebibytes(bytes) {
  return `${fixed(finite(bytes) / 1048576, 1)} Mo`;
}

// A scanned-data total: from 10^9 bytes on "153.0 Go", below "999 Mo".
export function dataSize(bytes) {
  const value = finite(bytes);
  if (value >= 1e9) return `${fixed(value / 1e9, 1)} Go`;
  return `${fixed(value / 1e6, 0)} Mo`;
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

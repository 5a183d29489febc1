// Readers of answer values that never throw: what is missing or of the wrong
// type becomes an empty value.

import { textOf } from "../text.js";

export function record(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? value : {};
}

export function list(value) {
  return Array.isArray(value) ? value : [];
}

// A count, 0 when it is not a number.
export function count(value) {
  const number = Number(value);
  return Number.isFinite(number) && number >= 0 ? number : 0;
}

// A counter that may be absent (null or missing): null then.
export function optionalCount(value) {
  if (value === null || value === undefined) return null;
  return count(value);
}

export function text(value) {
  return textOf(value);
}

// Lower-case containment; an empty search matches everything.
export function matches(search, ...fields) {
  const wanted = search.toLowerCase();
  if (wanted === "") return true;
  return fields.some((field) => field.toLowerCase().includes(wanted));
}

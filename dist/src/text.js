// Outside values shown on a page: missing values become empty texts.

export function textOf(value) {
  if (value === null || value === undefined) return "";
  return String(value);
}

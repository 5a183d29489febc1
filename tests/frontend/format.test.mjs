// Number and date forms of the pages.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import {
  byteSize,
  counted,
  eventDuration,
  fixed,
  freedText,
  frDate,
  frInteger,
  gigabytes,
  seconds,
  totalTime,
} from "../../dist/src/format.js";

// The native tests read the same table: the two sides write one form.
const FORMS = JSON.parse(readFileSync(new URL("../french/number_forms.json", import.meta.url)));

const NNBSP = "\u202F";

const CASES = [
  { name: "small integer", form: () => frInteger(7), expected: "7" },
  { name: "zero", form: () => frInteger(0), expected: "0" },
  { name: "three digits", form: () => frInteger(999), expected: "999" },
  { name: "four digits", form: () => frInteger(1234), expected: `1${NNBSP}234` },
  { name: "millions", form: () => frInteger(12345678), expected: `12${NNBSP}345${NNBSP}678` },
  { name: "negative", form: () => frInteger(-4500), expected: `-4${NNBSP}500` },
  { name: "fraction dropped", form: () => frInteger(1999.9), expected: `1${NNBSP}999` },
  { name: "not a number", form: () => frInteger("x"), expected: "0" },
  { name: "null integer", form: () => frInteger(null), expected: "0" },
  { name: "decimal comma", form: () => fixed(7.205, 1), expected: "7,2" },
  { name: "two decimals", form: () => fixed(7.2, 2), expected: "7,20" },
  { name: "infinite decimal", form: () => fixed(Infinity, 2), expected: "0,00" },
  { name: "duration", form: () => seconds(1234), expected: "1,23 s" },
  { name: "zero duration", form: () => seconds(0), expected: "0,00 s" },
  { name: "long duration grouped", form: () => seconds(12345678), expected: `12${NNBSP}345,68 s` },
  { name: "gigabytes", form: () => gigabytes(14.64), expected: "14,6 Go" },
  { name: "past 1 000 gigabytes", form: () => gigabytes(2000.4), expected: "2,0 To" },
  { name: "below one gigabyte", form: () => gigabytes(0.5), expected: "500,0 Mo" },
  { name: "negative half", form: () => fixed(-0.04, 1), expected: "0,0" },
  { name: "no date", form: () => frDate(0), expected: "—" },
  { name: "total in hours", form: () => totalTime(13620000), expected: "3h 47m" },
  { name: "59.5 minutes", form: () => totalTime(3570000), expected: "1h 0m" },
  { name: "just under 59.5 minutes", form: () => totalTime(3569999), expected: "59m" },
  { name: "no total", form: () => totalTime(0), expected: "0m" },
  { name: "duration in minutes", form: () => eventDuration(72000), expected: "1m 12s" },
  { name: "59.4 seconds", form: () => eventDuration(59400), expected: "59s" },
  { name: "59.5 seconds", form: () => eventDuration(59500), expected: "1m 0s" },
  { name: "no duration", form: () => eventDuration(0), expected: "" },
];

// Page inputs the native side never sends: negatives, texts, nulls, fractions.
const ODD_SIZES = [
  [-5, "0 octet"],
  ["x", "0 octet"],
  [null, "0 octet"],
  [2048.9, "2,0 Ko"],
];

describe("the shared number forms", () => {
  for (const [value, expected] of FORMS.counts) {
    it(`${value} reads ${expected}`, () => assert.equal(counted(value, "fichier", "fichiers"), expected));
  }
  for (const [value, decimals, expected] of FORMS.decimals) {
    it(`${value} to ${decimals} decimals reads ${expected}`, () => assert.equal(fixed(value, decimals), expected));
  }
  for (const [bytes, expected] of FORMS.sizes) {
    it(`${bytes} bytes read ${expected}`, () => assert.equal(byteSize(bytes), expected));
  }
  for (const [bytes, expected] of FORMS.freed) {
    it(`${bytes} bytes freed read ${expected}`, () => assert.equal(freedText(bytes), expected));
  }
});

describe("odd sizes", () => {
  for (const [bytes, expected] of ODD_SIZES) {
    it(`${bytes} reads ${expected}`, () => assert.equal(byteSize(bytes), expected));
  }
  it("a null count reads as none", () => assert.equal(counted(null, "fichier", "fichiers"), "0 fichier"));
});

describe("page number forms", () => {
  for (const { name, form, expected } of CASES) {
    it(name, () => assert.equal(form(), expected));
  }
});

describe("page dates", () => {
  it("writes the local day and time with two digits each", () => {
    const epoch = new Date(2024, 0, 5, 7, 3).getTime() / 1000;
    assert.equal(frDate(epoch), "05/01/2024 07:03");
  });

  it("writes the last minute of a year", () => {
    const epoch = new Date(2023, 11, 31, 23, 59).getTime() / 1000;
    assert.equal(frDate(epoch), "31/12/2023 23:59");
  });
});

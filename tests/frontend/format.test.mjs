// Number and date forms of the pages.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  byteSize,
  counted,
  eventDuration,
  fixed,
  frDate,
  frInteger,
  gigabytes,
  seconds,
  totalTime,
} from "../../dist/src/format.js";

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
  { name: "long duration not grouped", form: () => seconds(12345678), expected: "12345,68 s" },
  { name: "gigabytes", form: () => gigabytes(14.64), expected: "14,6 Go" },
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

// Sizes in the unit that shows a figure other than zero.
const SIZES = [
  [0, "0 octet"],
  [1, "1 octet"],
  [68, "68 octets"],
  [999, "999 octets"],
  [1000, "1,0 Ko"],
  [1536, "1,5 Ko"],
  [300000, "300,0 Ko"],
  [600100, "600,1 Ko"],
  [999949, "999,9 Ko"],
  [999950, "1,0 Mo"],
  [1000000, "1,0 Mo"],
  [1048576, "1,0 Mo"],
  [2400000, "2,4 Mo"],
  [999999999, "1,0 Go"],
  [1e9, "1,0 Go"],
  [153000000000, "153,0 Go"],
  [21 * 1e12, "21000,0 Go"],
  [-5, "0 octet"],
  ["x", "0 octet"],
  [null, "0 octet"],
  [2048.9, "2,0 Ko"],
];

// Counts take the singular up to 1, as "0 octet" does.
const COUNTS = [
  [0, "0 fichier"],
  [1, "1 fichier"],
  [2, "2 fichiers"],
  [1234, `1${NNBSP}234 fichiers`],
  [null, "0 fichier"],
];

describe("counts with their noun", () => {
  for (const [value, expected] of COUNTS) {
    it(`${value} reads ${expected}`, () => assert.equal(counted(value, "fichier", "fichiers"), expected));
  }
});

describe("sizes", () => {
  for (const [bytes, expected] of SIZES) {
    it(`${bytes} bytes read ${expected}`, () => assert.equal(byteSize(bytes), expected));
  }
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

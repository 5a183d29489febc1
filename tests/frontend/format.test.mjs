// Number and date forms of the pages.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  dataSize,
  eventDuration,
  fixed,
  frDate,
  frInteger,
  gigabytes,
  kibibytes,
  mebibytes,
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
  { name: "decimal point", form: () => fixed(7.205, 1), expected: "7.2" },
  { name: "two decimals", form: () => fixed(7.2, 2), expected: "7.20" },
  { name: "infinite decimal", form: () => fixed(Infinity, 2), expected: "0.00" },
  { name: "duration", form: () => seconds(1234), expected: "1.23 s" },
  { name: "zero duration", form: () => seconds(0), expected: "0.00 s" },
  { name: "long duration not grouped", form: () => seconds(12345678), expected: "12345.68 s" },
  { name: "kibibytes", form: () => kibibytes(2048), expected: "2.0 Ko" },
  { name: "kibibytes fraction", form: () => kibibytes(1536 + 51), expected: "1.5 Ko" },
  { name: "gigabytes", form: () => gigabytes(14.64), expected: "14.6 Go" },
  { name: "no date", form: () => frDate(0), expected: "—" },
  { name: "mebibytes", form: () => mebibytes(2400000), expected: "2.3 Mo" },
  { name: "no mebibyte", form: () => mebibytes(0), expected: "0.0 Mo" },
  { name: "large mebibytes not grouped", form: () => mebibytes(21 * 1048576 * 1000), expected: "21000.0 Mo" },
  { name: "data in gigabytes", form: () => dataSize(153000000000), expected: "153.0 Go" },
  { name: "exactly one gigabyte", form: () => dataSize(1e9), expected: "1.0 Go" },
  { name: "a byte under a gigabyte", form: () => dataSize(1e9 - 1), expected: "1000 Mo" },
  { name: "no data", form: () => dataSize(0), expected: "0 Mo" },
  { name: "total in hours", form: () => totalTime(13620000), expected: "3h 47m" },
  { name: "59.5 minutes", form: () => totalTime(3570000), expected: "1h 0m" },
  { name: "just under 59.5 minutes", form: () => totalTime(3569999), expected: "59m" },
  { name: "no total", form: () => totalTime(0), expected: "0m" },
  { name: "duration in minutes", form: () => eventDuration(72000), expected: "1m 12s" },
  { name: "59.4 seconds", form: () => eventDuration(59400), expected: "59s" },
  { name: "59.5 seconds", form: () => eventDuration(59500), expected: "1m 0s" },
  { name: "no duration", form: () => eventDuration(0), expected: "" },
];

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

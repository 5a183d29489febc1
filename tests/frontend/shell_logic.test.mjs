// The shell's pure rules: background point count, update banner texts and the
// popup's kinds.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { noticeKind } from "../../dist/src/notify/notice_kinds.js";
import { links, pointCount } from "../../dist/src/shell/background_points.js";
import { OFFLINE_TEXT, bannerText } from "../../dist/src/shell/update_banner.js";

describe("background points", () => {
  const cases = [
    { name: "smallest window", width: 1080, height: 700, expected: 27 },
    { name: "just under the cap", width: 1000, height: 1175.999, expected: 41 },
    { name: "at the cap", width: 1176, height: 1000, expected: 42 },
    { name: "large window", width: 3840, height: 2160, expected: 42 },
    { name: "empty window", width: 0, height: 0, expected: 0 },
  ];
  for (const { name, width, height, expected } of cases) {
    it(name, () => assert.equal(pointCount(width, height), expected));
  }

  it("links only points closer than 150 px, fainter with distance", () => {
    const points = [
      { x: 0, y: 0 },
      { x: 75, y: 0 },
      { x: 300, y: 0 },
    ];
    const found = links(points);
    assert.equal(found.length, 1);
    assert.equal(found[0].alpha, 0.125);
    assert.equal(links([{ x: 0, y: 0 }, { x: 150, y: 0 }]).length, 0);
  });
});

describe("update banner", () => {
  const cases = [
    {
      name: "update available",
      info: { available: true, latest_version: "1.1.0", status: "update_available", message: "x" },
      expected: "⬆️ Mise à jour 1.1.0 disponible.",
    },
    {
      name: "offline",
      info: { available: false, status: "offline", message: "Serveur injoignable" },
      expected: OFFLINE_TEXT,
    },
    {
      name: "up to date with a message",
      info: { available: false, status: "up_to_date", message: "Vous utilisez la dernière version." },
      expected: "Vous utilisez la dernière version.",
    },
    {
      name: "error with a message",
      info: { available: false, status: "error", message: "Réponse serveur invalide : x" },
      expected: "Réponse serveur invalide : x",
    },
    {
      name: "no message",
      info: { available: false, status: "up_to_date", message: "" },
      expected: "✅ TALVO est à jour.",
    },
    { name: "no record", info: null, expected: OFFLINE_TEXT },
  ];
  for (const { name, info, expected } of cases) {
    it(name, () => assert.equal(bannerText(info), expected));
  }
});

describe("notice kinds", () => {
  it("falls back to the bell of info and the notification sound", () => {
    assert.deepEqual(noticeKind("party"), { glyph: "🔔", colour: "#22D3EE", sound: "notification" });
    assert.deepEqual(noticeKind("toString"), noticeKind("info"));
  });
});

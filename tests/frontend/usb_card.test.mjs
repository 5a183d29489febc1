// Rules of the USB write-protection card.

import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  keepListed,
  mountsToChange,
  outcomeLine,
  selectionText,
  shortMount,
  sizeLabel,
  stateChip,
} from "../../dist/src/optimisation/usb_card_rules.js";

// Two mount points whose texts read the same: one is not UTF-8, the other
// holds U+FFFD. Their keys tell them apart.
const drives = [
  { mount: "/media/caf\uFFFD", key: "2f6d656469612f636166e9", write_protected: true },
  { mount: "/media/caf\uFFFD", key: "2f6d656469612f636166efbfbd", write_protected: false },
];
const [odd, twin] = drives.map((drive) => drive.key);

describe("USB card", () => {
  it("sends the keys of the ticked drives whose state must change", () => {
    const selection = [odd, twin];
    assert.deepEqual(mountsToChange(drives, selection, true), [twin]);
    assert.deepEqual(mountsToChange(drives, selection, false), [odd]);
    assert.deepEqual(mountsToChange(drives, [twin], false), []);
  });

  it("drops an unplugged drive from the selection", () => {
    assert.deepEqual(keepListed([odd, "2f6d656469612f6b6579"], drives), [odd]);
    assert.equal(selectionText(1), "1 sélectionnée");
    assert.equal(selectionText(2), "2 sélectionnées");
    assert.equal(selectionText(0), "Sélectionnez une ou plusieurs clés.");
  });

  it("writes sizes and states as the card shows them", () => {
    assert.equal(sizeLabel(0.5), "500,0 Mo");
    assert.equal(sizeLabel(2000.4), "2,0 To");
    assert.equal(sizeLabel(1), "1,0 Go");
    assert.equal(sizeLabel(16.008609792), "16,0 Go");
    assert.equal(stateChip({ write_protected: true, protect_pending: true }).label, "À rebrancher");
    assert.equal(stateChip({ write_protected: true }).label, "Protégée");
    assert.equal(stateChip({}).label, "Modifiable");
    assert.equal(shortMount("E:\\"), "E:");
    assert.equal(shortMount("/media/key/"), "/media/key");
  });

  it("marks each outcome by its state", () => {
    assert.equal(outcomeLine({ ok: true, pending: true }).glyph, "⚠️ ");
    assert.equal(outcomeLine({ ok: true, pending: false }).glyph, "✅ ");
    assert.equal(outcomeLine({ ok: false }).glyph, "⛔ ");
  });
});

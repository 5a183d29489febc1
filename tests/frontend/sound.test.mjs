// The sound helper: by name, volume clamped, every failure silent.

import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, it } from "node:test";
import { clampVolume, playSound, setSoundsEnabled, soundsEnabled } from "../../dist/src/sound.js";

let played;
let fetched;
let revoked;
let behaviour;

class FakeAudio {
  constructor() {
    if (behaviour.audioThrows) throw new Error("no audio");
    this.listeners = {};
  }
  addEventListener(name, listener) {
    this.listeners[name] = listener;
  }
  play() {
    played.push({ src: this.src, volume: this.volume });
    return behaviour.playFails ? Promise.reject(new Error("refused")) : Promise.resolve();
  }
}

function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

beforeEach(() => {
  played = [];
  fetched = [];
  revoked = [];
  behaviour = {};
  globalThis.Audio = FakeAudio;
  globalThis.fetch = async (address) => {
    fetched.push(address);
    if (behaviour.fetchFails) throw new TypeError("network");
    return { ok: !behaviour.notFound, blob: async () => ({ address }) };
  };
  globalThis.URL.createObjectURL = (blob) => `blob:${blob.address}`;
  globalThis.URL.revokeObjectURL = (address) => revoked.push(address);
  setSoundsEnabled(true);
});

afterEach(() => setSoundsEnabled(true));

describe("sound volume", () => {
  const cases = [
    { name: "in range", volume: 0.55, expected: 0.55 },
    { name: "above one", volume: 1.7, expected: 1 },
    { name: "below zero", volume: -1, expected: 0 },
    { name: "zero", volume: 0, expected: 0 },
    { name: "not a number", volume: "loud", expected: 0.5 },
  ];
  for (const { name, volume, expected } of cases) {
    it(name, () => assert.equal(clampVolume(volume), expected));
  }
});

describe("playSound", () => {
  it("plays the named sound through a blob address at the clamped volume", async () => {
    playSound("success", 1.7);
    await settle();
    assert.deepEqual(fetched, ["/sounds/success.wav"]);
    assert.deepEqual(played, [{ src: "blob:/sounds/success.wav", volume: 1 }]);
  });

  it("plays at 0.5 when no volume is given", async () => {
    playSound("warning");
    await settle();
    assert.equal(played[0].volume, 0.5);
  });

  it("gives each call its own element", async () => {
    playSound("error", 0.3);
    playSound("error", 0.6);
    await settle();
    assert.deepEqual(
      played.map((sound) => sound.volume),
      [0.3, 0.6],
    );
  });

  it("plays nothing while sounds are switched off", async () => {
    setSoundsEnabled(false);
    assert.equal(soundsEnabled(), false);
    playSound("success");
    await settle();
    assert.deepEqual(fetched, []);
  });

  const failures = [
    { name: "fetch fails", setup: { fetchFails: true }, plays: 0 },
    { name: "sound missing", setup: { notFound: true }, plays: 0 },
    { name: "audio element cannot be made", setup: { audioThrows: true }, plays: 0 },
    { name: "playback refused", setup: { playFails: true }, plays: 1 },
  ];
  for (const { name, setup, plays } of failures) {
    it(`stays silent when the ${name}`, async () => {
      behaviour = setup;
      assert.doesNotThrow(() => playSound("nope", 0.5));
      await settle();
      assert.equal(played.length, plays);
    });
  }

  it("lets go of the blob address of a refused playback", async () => {
    behaviour = { playFails: true };
    playSound("success");
    await settle();
    assert.deepEqual(revoked, ["blob:/sounds/success.wav"]);
  });
});

// The bridge's messages to the native side: named arguments as an object,
// raw bytes as a list of byte values.

import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import { invoke } from "../../dist/src/bridge.js";

let posted;

beforeEach(() => {
  posted = [];
  globalThis.window = {
    webkit: {
      messageHandlers: {
        talvo: {
          postMessage(message) {
            posted.push(message);
            return Promise.resolve("null");
          },
        },
      },
    },
  };
});

describe("invoke", () => {
  const cases = [
    ["named arguments", { path: "/tmp" }, { cmd: "scan_path", args: { path: "/tmp" } }],
    ["no arguments", undefined, { cmd: "scan_path", args: {} }],
    ["a typed array", new Uint8Array([123, 125]), { cmd: "scan_path", bytes: [123, 125] }],
    ["an array buffer", new Uint8Array([1, 2, 3]).buffer, { cmd: "scan_path", bytes: [1, 2, 3] }],
    [
      "a view on part of a buffer",
      new Uint8Array([9, 8, 7, 6]).subarray(1, 3),
      { cmd: "scan_path", bytes: [8, 7] },
    ],
  ];
  for (const [name, args, message] of cases) {
    it(`sends ${name}`, async () => {
      await invoke("scan_path", args);
      assert.deepEqual(posted, [message]);
    });
  }
});

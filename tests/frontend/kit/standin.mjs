// The stand-in native side, installed in the page before its script runs.
// It answers page commands and framework operations from a per-test table,
// records every message and every sound, and pushes native events.
//
// Table entries, by command or operation name: {value} answers the value as
// JSON text, {error} rejects with the text, {hold: true} waits for
// `__standin.release(index, outcome)`, {never: true} never answers. A list of
// entries is used one per call, the last one repeating.

export function installStandin(setup) {
  const calls = [];
  const held = new Map();
  const usage = new Map();
  const sounds = [];
  const problems = [];

  function outcomeFor(name) {
    const entry = setup.answers[name];
    if (entry === undefined) return { error: `Command ${name} not found` };
    if (!Array.isArray(entry)) return entry;
    const used = usage.get(name) ?? 0;
    usage.set(name, used + 1);
    return entry[Math.min(used, entry.length - 1)];
  }

  function settle(outcome, resolve, reject) {
    if ("error" in outcome) reject(outcome.error);
    else resolve(JSON.stringify(outcome.value ?? null));
  }

  const handler = {
    postMessage(message) {
      const name = message.cmd ?? message.op;
      const index = calls.length;
      calls.push(JSON.parse(JSON.stringify(message)));
      const outcome = outcomeFor(name);
      return new Promise((resolve, reject) => {
        if (outcome.hold) held.set(index, { resolve, reject });
        else if (!outcome.never) settle(outcome, resolve, reject);
      });
    },
  };
  window.webkit = { messageHandlers: { talvo: handler } };

  // Sounds: the page fetches /sounds/<name>.wav, makes a blob address of it and
  // plays an audio element; the stand-in follows the blob to know the name.
  const blobNames = new WeakMap();
  const addressNames = new Map();
  const realFetch = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const address = new URL(typeof input === "string" ? input : input.url, location.href);
    const sound = /^\/sounds\/(.+)\.wav$/.exec(address.pathname);
    if (!sound) return realFetch(input, init);
    const blob = new Blob(["RIFF"], { type: "audio/wav" });
    blobNames.set(blob, sound[1]);
    const response = new Response(blob, { status: 200 });
    response.blob = async () => blob;
    return Promise.resolve(response);
  };
  const realCreate = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (blob) => {
    const address = realCreate(blob);
    if (blobNames.has(blob)) addressNames.set(address, blobNames.get(blob));
    return address;
  };
  HTMLMediaElement.prototype.play = function play() {
    sounds.push({ name: addressNames.get(this.src) ?? this.src, volume: this.volume });
    return setup.soundsFail ? Promise.reject(new DOMException("refused")) : Promise.resolve();
  };

  if (setup.storage === "unreadable") {
    Storage.prototype.getItem = () => {
      throw new DOMException("storage refused");
    };
  }
  if (setup.storage === "unreadable" || setup.storage === "unwritable") {
    Storage.prototype.setItem = () => {
      throw new DOMException("storage refused");
    };
  }
  if (setup.storage !== null && typeof setup.storage === "object") {
    for (const [key, value] of Object.entries(setup.storage)) localStorage.setItem(key, value);
  }

  document.addEventListener("securitypolicyviolation", (event) => {
    problems.push(`content policy: ${event.violatedDirective} ${event.blockedURI}`);
  });
  window.addEventListener("error", (event) => problems.push(`error: ${event.message}`));
  window.addEventListener("unhandledrejection", (event) =>
    problems.push(`unhandled rejection: ${String(event.reason)}`),
  );

  window.__standin = {
    calls,
    sounds,
    problems,
    release(index, outcome) {
      const waiting = held.get(index);
      if (!waiting) throw new Error(`call ${index} is not held`);
      held.delete(index);
      settle(outcome, waiting.resolve, waiting.reject);
    },
    emit(event, payload) {
      window.dispatchEvent(new CustomEvent("talvo:event", { detail: { event, payload } }));
    },
  };
}

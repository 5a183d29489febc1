// The one road between the page and the native side; nothing else touches it.
//
// Native side, as the page expects it:
// - a message `{cmd, args}` (or `{cmd, bytes}` for a raw payload) calls a
//   page command and `{op, args}` a framework
//   operation ("group:operation", e.g. "window:hide"); both go to
//   `window.webkit.messageHandlers.talvo.postMessage`, whose promise resolves
//   with the answer as compact JSON text and rejects with the French failure
//   text;
// - each native event arrives as a `talvo:event` DOM event on the window whose
//   `detail` is `{event, payload}`.

const EVENT_NAME = "talvo:event";
const NO_BRIDGE = "Pont natif indisponible.";

export function failureText(failure) {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "string") return failure;
  return String(failure);
}

function readAnswer(answer) {
  return typeof answer === "string" ? JSON.parse(answer) : answer ?? null;
}

function send(message) {
  const handler = window.webkit?.messageHandlers?.talvo;
  if (!handler) return Promise.reject(NO_BRIDGE);
  try {
    return Promise.resolve(handler.postMessage(message)).then(readAnswer, (failure) =>
      Promise.reject(failureText(failure)),
    );
  } catch (failure) {
    return Promise.reject(failureText(failure));
  }
}

// Calls a page command with its named arguments; resolves with its JSON answer
// and rejects with its French failure text. Raw bytes (an ArrayBuffer or a
// typed array) travel as a list of byte values, which the native side reads
// back as a bytes payload.
export function invoke(command, args = {}) {
  if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
    const view =
      args instanceof ArrayBuffer
        ? new Uint8Array(args)
        : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return send({ cmd: command, bytes: Array.from(view) });
  }
  return send({ cmd: command, args });
}

function operation(name, args = {}) {
  return send({ op: name, args });
}

// Listens to one native event, whatever window it is addressed to. Resolves
// with the function that removes the listener.
export function listen(event, handler) {
  const listener = (message) => {
    const detail = message.detail ?? {};
    if (detail.event === event) handler({ event, payload: detail.payload ?? null });
  };
  window.addEventListener(EVENT_NAME, listener);
  return Promise.resolve(() => window.removeEventListener(EVENT_NAME, listener));
}

// Sends an event to every window.
export function emit(event, payload = null) {
  return operation("event:emit", { event, payload });
}

// The dialog's "open" form; resolves with the chosen path, or null when the
// user cancels.
export function openDialog({ title, directory = false, multiple = false }) {
  return operation("dialog:open", { title, directory, multiple });
}

// The dialog's "save" form; resolves with the chosen path, or null when the
// user cancels.
export function saveDialog({ title, defaultPath }) {
  return operation("dialog:save", { title, defaultPath });
}

// Opens an address in the user's browser.
export function openUrl(url) {
  return operation("opener:open_url", { url });
}

// Hides the window of this page.
export function hideWindow() {
  return operation("window:hide");
}

export function appVersion() {
  return operation("app:version");
}

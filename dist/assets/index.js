// Stand-in page until the real front end is built: it proves the road between
// the page and the native side with one command and the native events.
//
// Native side, as this page expects it:
// - a command call is `window.webkit.messageHandlers.talvo.postMessage({cmd, args})`,
//   which resolves with the answer's compact JSON text or rejects with the
//   French failure text;
// - each event arrives as a `talvo:event` DOM event whose `detail` is
//   `{event, payload}`.

const root = document.getElementById("root");

function addLine(id, label) {
  const line = document.createElement("p");
  line.className = "line";
  const name = document.createElement("span");
  name.className = "label";
  name.textContent = label;
  const value = document.createElement("span");
  value.id = id;
  value.textContent = "…";
  line.append(name, value);
  root.append(line);
  return value;
}

function failureText(failure) {
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

function invoke(cmd, args = {}) {
  const bridge = window.webkit?.messageHandlers?.talvo;
  if (!bridge) return Promise.reject("Pont natif indisponible.");
  return bridge.postMessage({ cmd, args }).then(
    (answer) => JSON.parse(answer),
    (failure) => Promise.reject(failureText(failure)),
  );
}

const title = document.createElement("h1");
title.textContent = location.hash === "#notify" ? "TALVO — notification" : "TALVO Antivirus";
root.append(title);

const answer = addLine("answer", "window_visible : ");
const lastEvent = addLine("event", "dernier événement : ");

window.addEventListener("talvo:event", (message) => {
  const { event, payload } = message.detail ?? {};
  lastEvent.textContent = `${event} ${JSON.stringify(payload)}`;
});

invoke("window_visible").then(
  (visible) => {
    answer.textContent = JSON.stringify(visible);
  },
  (failure) => {
    answer.textContent = `⛔ ${failure}`;
  },
);

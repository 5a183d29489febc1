// The popup window's page: one notice at a time, shown until 8 s after the
// last one arrived, closed by "✕", or handed back to the native side by its
// action button.

import { useEffect, useRef, useState } from "preact/hooks";
import { accentStyle } from "../accent.js";
import { hideWindow, invoke, openUrl } from "../bridge.js";
import { useNativeEvent } from "../native_event.js";
import { DOWNLOAD_PAGE } from "../settings.js";
import { playSound } from "../sound.js";
import { textOf } from "../text.js";
import { noticeKind } from "./notice_kinds.js";
import "./notify.css";

const SHOWN_MS = 8000;
const SOUND_VOLUME = 0.55;

function readNotice(payload) {
  const record = payload !== null && typeof payload === "object" ? payload : {};
  return {
    kind: textOf(record.kind),
    title: textOf(record.title),
    body: textOf(record.body),
    action: textOf(record.action),
    actionLabel: textOf(record.action_label),
  };
}

function Card({ notice, onClose, onAction }) {
  const kind = noticeKind(notice.kind);
  return (
    <div class="notice animate-fadeUp" style={accentStyle(kind.colour)}>
      <div class="notice-stripe" />
      <div class="notice-header">
        <div class="notice-tile">{kind.glyph}</div>
        <div class="notice-brand">
          <span class="notice-brand-name">TALVO</span>
          <span class="notice-brand-kind">Antivirus</span>
        </div>
        <button type="button" class="notice-close" aria-label="Fermer" onClick={onClose}>
          ✕
        </button>
      </div>
      <div class="notice-title">{notice.title}</div>
      <div class="notice-body">{notice.body}</div>
      {notice.action !== "" && notice.actionLabel !== "" && (
        <div class="notice-actions">
          <button type="button" class="notice-action" onClick={onAction}>
            {notice.actionLabel}
          </button>
        </div>
      )}
    </div>
  );
}

export function NotificationCard() {
  const [notice, setNotice] = useState(null);
  const timer = useRef(null);

  const stopTimer = () => {
    clearTimeout(timer.current);
    timer.current = null;
  };
  const hide = () => {
    stopTimer();
    setNotice(null);
    hideWindow().catch(() => {});
  };
  useEffect(() => stopTimer, []);

  useNativeEvent("notify_show", (payload) => {
    const next = readNotice(payload);
    setNotice(next);
    stopTimer();
    timer.current = setTimeout(hide, SHOWN_MS);
    playSound(noticeKind(next.kind).sound, SOUND_VOLUME);
  });

  const act = () => {
    stopTimer();
    if (notice.action === "download" && DOWNLOAD_PAGE !== "") {
      openUrl(DOWNLOAD_PAGE).catch(() => {});
      hide();
      return;
    }
    // The native side hides this window and shows the main one.
    invoke("notify_action", { action: notice.action }).catch(() => {});
  };

  return (
    <div class="notice-page">
      {notice !== null && <Card notice={notice} onClose={hide} onAction={act} />}
    </div>
  );
}

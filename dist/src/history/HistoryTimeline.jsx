// The events as a time line, newest first: kind marker, title and date,
// detail, then status and counters.

import { accentStyle } from "../accent.js";
import { counted, eventDuration, frDate } from "../format.js";
import { eventKind } from "./history_records.js";

function Items({ event }) {
  const duration = event.duration_ms === null ? "" : eventDuration(event.duration_ms);
  const threats = event.threats ?? 0;
  return (
    <div class="event-items">
      {event.status !== "" && <span class="event-status">{event.status}</span>}
      {event.files !== null && <span class="event-item">📁 {counted(event.files, "fichier", "fichiers")}</span>}
      {threats > 0 && (
        <span class="event-item">
          ⚠️ {threats} menace{threats > 1 ? "s" : ""}
        </span>
      )}
      {duration !== "" && <span class="event-item">⏱️ {duration}</span>}
    </div>
  );
}

function TimelineEvent({ event }) {
  const kind = eventKind(event.etype);
  return (
    <div class="timeline-event" style={accentStyle(kind.colour)}>
      <span class="event-marker">{kind.icon}</span>
      <div class="event-head">
        <span class="event-title">{event.title}</span>
        <span class="event-date">{frDate(event.date_epoch)}</span>
      </div>
      <div class="event-detail">{event.detail}</div>
      <Items event={event} />
    </div>
  );
}

export function HistoryTimeline({ events }) {
  return (
    <div class="timeline">
      {events.map((event, index) => (
        <TimelineEvent key={`${index}:${event.id}`} event={event} />
      ))}
    </div>
  );
}

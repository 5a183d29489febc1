// Pieces shared by the three lists: their panel, loading line, empty line and
// the failure of their load.

export function ListPanel({ name, children }) {
  return <div class={`item-list glass ${name}`}>{children}</div>;
}

export function LoadingLine({ text }) {
  return (
    <div class="item-loading">
      <span class="item-spinner animate-spin" />
      {text}
    </div>
  );
}

export function EmptyLine({ text, tone = "" }) {
  return <div class={`item-empty ${tone}`.trim()}>{text}</div>;
}

export function FailedLine({ error }) {
  return (
    <div class="item-failed" role="alert">
      ⛔ {error}
    </div>
  );
}

// Loading, failed, empty, or the rows.
export function ListBody({ load, loadingText, emptyText, emptyTone, children }) {
  if (load.phase === "loading") return <LoadingLine text={loadingText} />;
  if (load.phase === "failed") return <FailedLine error={load.error} />;
  if (load.rows.length === 0) return <EmptyLine text={emptyText} tone={emptyTone} />;
  return children;
}

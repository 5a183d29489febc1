// Glyph, accent colour and sound of each kind of notice; an unknown kind looks
// like "info" and plays `notification`.

const KINDS = {
  scan: { glyph: "🛡️", colour: "#22D3EE", sound: "notification" },
  ok: { glyph: "✅", colour: "#10B981", sound: "scan_complete" },
  usb: { glyph: "🔌", colour: "#8B5CF6", sound: "usb_detected" },
  threat: { glyph: "⚠️", colour: "#F43F5E", sound: "threat_detected" },
  disk: { glyph: "💽", colour: "#F59E0B", sound: "warning" },
  ram: { glyph: "🐘", colour: "#F59E0B", sound: "warning" },
  update: { glyph: "⬆️", colour: "#3B82F6", sound: "notification" },
  info: { glyph: "🔔", colour: "#22D3EE", sound: "notification" },
};

export function noticeKind(kind) {
  return Object.hasOwn(KINDS, kind) ? KINDS[kind] : KINDS.info;
}

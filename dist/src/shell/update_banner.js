// Texts of the banner that follows an update check asked for from the tray.

export const SEARCHING_TEXT = "🔄 Recherche de mises à jour…";
export const OFFLINE_TEXT = "📡 Hors connexion — vérification impossible.";
const UP_TO_DATE_TEXT = "✅ TALVO est à jour.";

// The banner for a `check_updates` answer; an answer that is no record
// tells nothing, like a failed call.
export function bannerText(info) {
  if (info === null || typeof info !== "object") return OFFLINE_TEXT;
  if (info.available === true) return `⬆️ Mise à jour ${info.latest_version ?? ""} disponible.`;
  if (info.status === "offline") return OFFLINE_TEXT;
  if (typeof info.message === "string" && info.message !== "") return info.message;
  return UP_TO_DATE_TEXT;
}

// The one page-storage key: the guided tour has been closed once.

const KEY = "talvo_tour_seen";

// A storage that cannot be read counts as "not seen": the tour is shown.
export function tourSeen() {
  try {
    return window.localStorage.getItem(KEY) !== null;
  } catch {
    return false;
  }
}

// A storage that cannot be written only brings the tour back next time.
export function markTourSeen() {
  try {
    window.localStorage.setItem(KEY, "1");
  } catch {
    // shown again at the next start
  }
}

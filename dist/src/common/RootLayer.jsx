// Draws its children at the root of the document, outside every page: a
// layer placed there is fixed to the window, whatever transform the page keeps
// from its entry animation and however far it is scrolled.

import { createPortal } from "preact/compat";

export function RootLayer({ children }) {
  return createPortal(children, document.body);
}

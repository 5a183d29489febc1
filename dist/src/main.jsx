// Entry of both windows: the popup's address fragment begins with "notify",
// the main window's does not.

import { render } from "preact";
import "./theme.css";
import { AppShell } from "./shell/AppShell.jsx";
import { NotificationCard } from "./notify/NotificationCard.jsx";

const fragment = window.location.hash.replace(/^#/, "");
const root = document.getElementById("root");

if (fragment.startsWith("notify")) {
  document.body.classList.add("notify");
  render(<NotificationCard />, root);
} else {
  render(<AppShell />, root);
}

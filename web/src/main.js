// The page's entry: the style sheet, the interface tables, the screen
// table, the hash guard (before any other hash listener), the live
// regions, the shell and the start-up.

import "./core/start-mark.js";
import "./style.css";
import "./core/tables.js";
import { announceUrgentThrough, ensureLiveRegions } from "./core/a11y.js";
import { createApp } from "./app/app.js";
import * as bridge from "./core/bridge.js";
import * as client from "./core/client.js";
import * as language from "./core/language.js";
import { screenTable } from "./screens.js";
import { createShell, installHashGuard } from "./app/shell.js";
import { installOkStatusClearing } from "./widgets/widgets.js";

// Window tests reach the very module instances the page runs through these.
export { bridge, client, language };

// The update control is a module of its own, loaded only when the settings
// screen shows it.
export function loadUpdateControl() {
  return import("./app/update.js");
}

// Every module above has run by now; the start-up benchmark splits the
// script's time here.
performance.mark("qv-modules-ready");
installHashGuard();
const shell = createShell(screenTable);
ensureLiveRegions();
if (bridge.currentWindow.announce) announceUrgentThrough((text) => bridge.currentWindow.announce(text));
installOkStatusClearing();
const app = createApp(shell);
app.start();

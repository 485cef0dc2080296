// The page's entry: the style sheet, the interface tables, the live regions
// and the language, then the skeleton's version and tagline.

import "./start-mark.js";
import "./style.css";
import "./tables.js";
import { version } from "../package.json";
import { ensureLiveRegions } from "./a11y.js";
import * as bridge from "./bridge.js";
import * as client from "./client.js";
import * as language from "./language.js";
import { translate } from "./text.js";
import { installOkStatusClearing } from "./widgets.js";

// Window tests reach the very module instances the page runs through these.
export { bridge, client, language };

// The update control is a module of its own, loaded only when the settings
// screen shows it.
export function loadUpdateControl() {
  return import("./update.js");
}

function fillSkeleton() {
  const label = document.getElementById("version");
  if (label) label.textContent = `v${version}`;
  const tagline = document.querySelector(".tagline");
  if (tagline) tagline.textContent = translate("app.tagline");
}

async function start() {
  ensureLiveRegions();
  installOkStatusClearing();
  fillSkeleton();
  await language.startLanguage();
  fillSkeleton();
  performance.mark("qv-skeleton-filled");
}

start();

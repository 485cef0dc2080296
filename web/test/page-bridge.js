// The bridge of the test build: the fake bridge, answering from the fixtures,
// with the fake and the page's modules handed to the test driver on
// `window`. A test may set `window.__fakeSetup` before the page loads
// (delays and answers that must be in place for start-up).

import * as a11y from "../src/core/a11y.js";
import * as client from "../src/core/client.js";
import * as datatable from "../src/widgets/datatable.js";
import * as kinds from "../src/core/kinds.js";
import * as language from "../src/core/language.js";
import * as preview from "../src/widgets/preview.js";
import * as scheduler from "../src/core/scheduler.js";
import * as secondlang from "../src/shared/secondlang.js";
import * as settings from "../src/screens/settings/settings.js";
import * as text from "../src/core/text.js";
import * as typescreen from "../src/screens/types/typescreen.js";
import * as widgets from "../src/widgets/widgets.js";
import { createFakeBridge } from "./fake-bridge.js";
import documentFixture from "./fixtures/document.json";
import home from "./fixtures/home.json";
import start from "./fixtures/start.json";
import types from "./fixtures/types.json";
import update from "./fixtures/update.json";

export const fake = createFakeBridge();
const setup = globalThis.__fakeSetup ?? {};

// Screens share command names, so a test names the fixtures whose answers
// come first (`setup.fixtures`); the others follow in this order.
const fixtures = { start, update, home, types, document: documentFixture };
const preferred = (setup.fixtures ?? []).map((name) => {
  if (!fixtures[name]) throw new Error(`no fixture named ${name}`);
  return fixtures[name];
});
fake.installFixtures([...preferred, ...Object.values(fixtures).filter((f) => !preferred.includes(f))]);

for (const [name, wait] of Object.entries(setup.delay ?? {})) fake.delay(name, wait);
for (const [name, result] of Object.entries(setup.answer ?? {})) fake.answer(name, result);
// A failure is its text, or {error, kind} as the program sends it.
for (const [name, error] of Object.entries(setup.fail ?? {})) {
  if (typeof error === "string") fake.fail(name, error);
  else fake.fail(name, error.error, error.kind, error.detail);
}

globalThis.__fake = fake;
globalThis.__page = {
  a11y, client, kinds, language, text, widgets,
  preview, scheduler, secondlang, settings, typescreen,
  datatable,
  loadUpdate: () => import("../src/app/update.js"),
  loadDocumentScreen: () => import("../src/screens/document/document.js"),
};

// The real bridge's names, so the swap is invisible to the page.
export const CLOSE_REQUESTED_EVENT = "window://close-requested";
export const DRAG_DROP_EVENT = "webview://drag-drop";
export const { invokeCommand, listen, unlisten, currentWindow, currentWebview, dialog } = fake.bridge;

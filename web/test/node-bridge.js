// The fake bridge as a module of its own, for node's test runner.

import { createFakeBridge } from "./fake-bridge.js";

export const fake = createFakeBridge();

// The real bridge's names, so the swap is invisible to the page.
export const CLOSE_REQUESTED_EVENT = "window://close-requested";
export const DRAG_DROP_EVENT = "webview://drag-drop";
export const { invokeCommand, listen, unlisten, currentWindow, currentWebview, dialog } = fake.bridge;

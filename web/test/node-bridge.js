// The fake bridge as a module of its own, for node's test runner.

import { createFakeBridge } from "./fake-bridge.js";

export const fake = createFakeBridge();
export const {
  invokeCommand, listen, unlisten, onCloseRequested, destroyWindow, onDragDrop, openFileDialog, saveFileDialog,
} = fake.bridge;

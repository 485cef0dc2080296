// The page's side of the back end: one function per command, generated from
// the program's command table (commands.generated.js), and here the events,
// the few rules the page keeps about what it sends and how it reads some
// answers, and its own ids. Screens call these and never build an argument
// object themselves. The update control calls `update_check` and
// `update_install` through `invokeCommand`, which it receives.
//
// A function declared here takes the place of the generated one of the same
// name: a module's own export wins over one that `export *` brings.

import * as commands from "./commands.generated.js";

export * from "./commands.generated.js";

// Three answers mean "nothing" when null; callers test for undefined.
const absentIfNull = (promise) => promise.then((value) => (value === null ? undefined : value));

export const events = Object.freeze({
  appCommand: "quorvane://app-command",
  openFile: "quorvane://open-file",
  packProgress: "quorvane://pack-progress",
  shareTargetChosen: "share-target-chosen",
  startMoves: "quorvane://start-moves",
});

export const appCommands = Object.freeze(["new-document", "check-document", "register", "print"]);

export function isAppCommand(payload) {
  return appCommands.includes(payload);
}

export function isOpenedFile(payload) {
  return (
    payload !== null &&
    typeof payload === "object" &&
    (payload.kind === "check" || payload.kind === "restore") &&
    typeof payload.path === "string" &&
    payload.path !== ""
  );
}

export { newId } from "./ids.js";

// The back end can make an image transparent; the page never asks it to.
export const importImage = (profileId, kind, path) => commands.importImage(profileId, kind, path, false);
export const importSignerImage = (signerId, path) => commands.importSignerImage(signerId, path, false);

// A list without a filter lists everything.
export const listDocuments = (profileId, filter) => commands.listDocuments(profileId, filter ?? {});
export const listDocumentRows = (profileId, filter, limit) =>
  commands.listDocumentRows(profileId, filter ?? {}, limit);

export const getDocumentPartyId = (id) => absentIfNull(commands.getDocumentPartyId(id));
export const currencyDigits = (code) => absentIfNull(commands.currencyDigits(code));
export const chooseDocsFolder = () => absentIfNull(commands.chooseDocsFolder());

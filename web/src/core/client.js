// The page's side of the back end: one function per command, generated from
// the program's command table (commands.generated.js) with the events'
// names and what the page adds to a call (the values it sends for keys a
// caller leaves out, the answers it reads as absent); here only what is no
// command: the app commands and opened files a payload may name, and the
// page's own ids. Screens call these and never build an argument object
// themselves. The update control calls `update_check` and `update_install`
// through `invokeCommand`, which it receives.

export * from "./commands.generated.js";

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

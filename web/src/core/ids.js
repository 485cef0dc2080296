// Records the page creates get their ids here, before the save command.
export function newId() {
  return globalThis.crypto.randomUUID();
}

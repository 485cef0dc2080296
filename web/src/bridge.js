// Placeholder: the module that carries commands and events between the page
// and the program. Until it is built, every command is refused plainly.
export function invokeCommand(name) {
  return Promise.reject(`not built yet: the page bridge cannot send "${name}"`);
}

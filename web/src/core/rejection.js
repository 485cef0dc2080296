import { fileErrorText } from "./text.js";

// A command's refusal as the page receives it: the text the user reads
// (`message`, unchanged from the program) and beside it the program's kind
// of error (`kind`: "NotFound", "Locked", "StoredThen", ...; null for the
// framework's own texts), which screens decide by, and for a refusal whose
// sentence the page says itself its data (`detail`: { code } of an unknown
// currency, { fault, document } of a refused credit link; null otherwise).
// Written as text it is the message alone, so a screen that shows it shows
// the program's words.
export class CommandRejection extends Error {
  constructor(message, kind = null, detail = null) {
    super(String(message));
    this.name = "CommandRejection";
    this.kind = kind ?? null;
    this.detail = detail ?? null;
  }

  toString() {
    return this.message;
  }
}

// The rejection of a failed answer frame {error, kind, detail?}.
export const rejectionOf = (frame) => new CommandRejection(frame.error, frame.kind, frame.detail);

// Whether `error` is a refusal of the kind `kind`.
export const isRejection = (error, kind) => error instanceof CommandRejection && error.kind === kind;

// The words of a refusal, or of any other failure, as the user reads them.
export function errorText(error) {
  if (error === null || error === undefined) return "";
  if (typeof error === "string") return fileErrorText(error);
  if (typeof error.message === "string") return fileErrorText(error.message);
  return fileErrorText(String(error));
}

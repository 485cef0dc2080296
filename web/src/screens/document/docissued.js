// The issued view of the document screen: what can be done with an issued,
// sent or void document (its actions), and the check code it prints, which
// the head shows. Drawn for a final document, and for a draft once issued.

import { documentCheckCode } from "../../core/client.js";
import { renderDocumentActions } from "./docactions.js";
import { reportChange } from "./docfields.js";

export const place = "actions";
export const finalOnly = true;

// Draws the actions into `container`. An action that changes the
// document's status reports the document answered, whose derived status
// is forgotten until the payments read it again.
export function mount(container, service) {
  const { doc, knownPath } = service.state;
  renderDocumentActions(container, {
    doc,
    pdfPath: knownPath,
    typeName: service.type?.name,
    onChanged: (answered) => reportChange(container, { doc: answered, derived: null }),
  });
  readCheckCode(container, doc);
  return { update() {} };
}

// The check code printed on the document, for the head to show; none when
// it prints none or the code cannot be read.
async function readCheckCode(container, doc) {
  if (!doc.layout?.check_code) return;
  let code = null;
  try {
    code = (await documentCheckCode({ documentId: doc.id })) || null;
  } catch {
    code = null;
  }
  if (code) reportChange(container, { checkCode: code });
}

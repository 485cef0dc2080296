// A screen that reads a member the program never sends: the type check
// must refuse it, naming the member.
import { getDocument } from "../../src/core/client.js";

export async function plantedNumber(id) {
  const doc = await getDocument({ id });
  return doc.numbr_text;
}

// The new type dialog: a name, a start (blank or a copy of a type), and the
// new type saved at once with numbering from 1.

import { nameByLabelText } from "../../core/a11y.js";
import { listTypes, newId, presetLayout, saveType } from "../../core/client.js";
import { currentLanguage, translate } from "../../core/text.js";
import { addFieldHint, makeCard, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

// Words are runs of letters and digits of any script; upper case is the
// language-independent mapping, so "i" never becomes a dotted capital.
export function numberPrefixFromName(name) {
  const words = String(name ?? "").match(/[\p{L}\p{N}]+/gu) ?? [];
  if (words.length === 0) return "DOC-";
  const upper = (text) => text.toUpperCase();
  if (words.length === 1) return `${upper([...words[0]].slice(0, 3).join(""))}-`;
  return `${upper(words.map((word) => [...word][0]).slice(0, 4).join(""))}-`;
}

export function checkNewTypeName(typed, types) {
  const name = String(typed ?? "").trim();
  if (!name) return translate("newtype.nameRequired");
  const wanted = name.toLowerCase();
  const taken = (types ?? []).some((type) => String(type?.name ?? "").trim().toLowerCase() === wanted);
  return taken ? translate("newtype.nameTaken", { name }) : undefined;
}

const deepCopy = (value) => JSON.parse(JSON.stringify(value));

export function newTypeRecord({ id, profileId, name, source, blankLayout }) {
  if (!source && !blankLayout) throw new Error("A new type needs a source type or a blank layout.");
  const trimmed = String(name ?? "").trim();
  const record = {
    id,
    profile_id: profileId,
    name: trimmed,
    number_prefix: numberPrefixFromName(trimmed),
    next_number: 1,
    purpose: source?.purpose ?? "other",
    reset_yearly: source?.reset_yearly ?? false,
    layout: deepCopy(source ? source.layout : blankLayout),
  };
  if (source && source.pad !== undefined && source.pad !== null) record.pad = source.pad;
  if (source && source.default_notes !== undefined && source.default_notes !== null) record.default_notes = source.default_notes;
  return record;
}

function field(labelText, control) {
  const label = el("label", "field");
  const text = el("span", undefined, labelText);
  label.append(text, control);
  nameByLabelText(control, text);
  return label;
}

export async function newTypeDialog(container, profileId, onCreated) {
  container.replaceChildren();
  const types = await listTypes({ profileId, includeArchived: true });
  const card = makeCard(translate("newtype.title"), translate("newtype.description"));
  card.classList.add("new-type-dialog");
  const name = el("input");
  name.type = "text";
  name.placeholder = translate("newtype.namePlaceholder");
  const start = el("select");
  start.append(new Option(translate("newtype.blank"), ""));
  for (const type of types) start.append(new Option(type.name, type.id));
  const nameField = field(translate("newtype.fieldName"), name);
  const startField = field(translate("newtype.startFrom"), start);
  const create = el("button", "primary", translate("newtype.create"));
  create.type = "button";
  const cancel = el("button", undefined, translate("common.cancel"));
  cancel.type = "button";
  const row = el("div", "button-row");
  row.append(create, cancel);
  const status = el("p", "new-type-status");
  card.append(nameField, startField, row, el("p", "note", translate("newtype.rowNote")), status);
  container.append(card);
  addFieldHint(name, translate("newtype.hintName"));
  addFieldHint(start, translate("newtype.hintStart"));

  cancel.addEventListener("click", () => container.replaceChildren());
  create.addEventListener("click", () =>
    withBusy(create, async () => {
      const problem = checkNewTypeName(name.value, types);
      if (problem) {
        showStatus(status, problem, "error");
        name.focus();
        return;
      }
      const trimmed = name.value.trim();
      try {
        const source = types.find((type) => type.id === start.value);
        const blankLayout = source ? undefined : await presetLayout({ builtin: "blank", paper: null, lang: currentLanguage() });
        const record = newTypeRecord({ id: newId(), profileId, name: trimmed, source, blankLayout });
        await saveType({ docType: record });
        showStatus(status, translate("newtype.created", { name: trimmed }), "ok");
        showToast(translate("newtype.createdToast", { name: trimmed }));
        onCreated?.(record);
      } catch (error) {
        showStatus(status, translate("newtype.failed", { error: errorText(error) }), "error");
      }
    }),
  );
  name.focus();
  return card;
}

export function errorText(error) {
  return String(error?.message ?? error ?? "");
}

// The signers of a profile, inside the profile editor. Every change is
// stored at once by its own command, so the card keeps its events from the
// editor's form: a signer edit never makes the profile dirty.

import { addIdTo, ensureId, nameByLabelText } from "../../core/a11y.js";
import {
  deleteSigner,
  importSignerImage,
  listSigners,
  makeDefaultSigner,
  newId,
  saveSigner,
} from "../../core/client.js";
import { chooseImagePath, errorText, imageSizeText } from "../../widgets/images.js";
import { signerLabel } from "../../core/signers.js";
import { translate } from "../../core/text.js";
import { makeCard, setStatusQuietly, showConfirmRow, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

// An id counter lives as long as the page: an id once given is never given again.
let nextHint = 1;

function signerField(labelKey, hintKey, value) {
  const label = el("label", "field");
  const input = el("input");
  input.type = "text";
  input.value = value ?? "";
  const hint = el("small", "field-hint", translate(hintKey));
  hint.id = `signer-hint-${nextHint++}`;
  addIdTo(input, "aria-describedby", hint.id);
  const text = el("span", undefined, translate(labelKey));
  label.append(text, input, hint);
  nameByLabelText(input, text);
  return { label, input };
}

// Only a name or title that differs from the stored one is worth a save.
export function signerEdit(stored, nameText, titleText) {
  const name = String(nameText ?? "").trim();
  const title = String(titleText ?? "").trim();
  if (name === (stored.name ?? "") && title === (stored.title ?? "")) return null;
  const next = { ...stored, name };
  if (title) next.title = title;
  else delete next.title;
  return next;
}

// One signer's row: its name and title saved as they change, its image,
// and the buttons that make it the default or remove it; `reload()` draws
// the list again after either.
function signerRow(stored, isDefault, reload) {
  let signer = { ...stored };
  const row = el("div", "signer-row");
  row.dataset.signer = signer.id;
  row.setAttribute("role", "group");
  const heading = el("p", "signer-heading");
  row.setAttribute("aria-labelledby", ensureId(heading, "signer-heading"));
  const name = signerField("signers.fieldName", "signers.hintName", signer.name);
  const title = signerField("signers.fieldTitle", "signers.hintTitle", signer.title);
  const actions = el("div", "button-row");
  const image = button(translate("signers.chooseImage"), undefined, translate("signers.chooseImageTip"));
  const imageStatus = el("span", "mark-status", translate(signer.asset_id ? "signers.imageSet" : "signers.noImage"));
  actions.append(image, imageStatus);
  let makeDefault = null;
  if (!isDefault) {
    makeDefault = button(translate("signers.makeDefault"), undefined, translate("signers.makeDefaultTip"));
    actions.append(makeDefault);
  }
  const remove = button(translate("signers.remove"), undefined, translate("signers.removeTip"));
  actions.append(remove);
  const confirm = el("div");
  confirm.hidden = true;
  const rowStatus = el("span", "mark-status");
  row.append(heading, name.label, title.label, actions, confirm, rowStatus);

  const rename = () => {
    const label = signerLabel(signer);
    heading.textContent = isDefault ? translate("signers.defaultOption", { signer: label }) : label;
    name.input.setAttribute("aria-label", translate("a11y.signer.name", { signer: label }));
    title.input.setAttribute("aria-label", translate("a11y.signer.title", { signer: label }));
    image.setAttribute("aria-label", translate("a11y.signer.chooseImage", { signer: label }));
    remove.setAttribute("aria-label", translate("a11y.signer.remove", { signer: label }));
    makeDefault?.setAttribute("aria-label", translate("a11y.signer.makeDefault", { signer: label }));
  };
  rename();

  const edited = async () => {
    const next = signerEdit(signer, name.input.value, title.input.value);
    if (!next) return;
    try {
      const answer = await saveSigner({ signer: next });
      signer = { ...next, ...(answer ?? {}) };
      rename();
      showStatus(rowStatus, translate("signers.saved"), "ok");
    } catch (error) {
      const text = translate("signers.saveFailed", { error: errorText(error) });
      showStatus(rowStatus, text, "error");
      showToast(text, "error");
    }
  };
  name.input.addEventListener("change", edited);
  title.input.addEventListener("change", edited);

  image.addEventListener("click", async () => {
    const path = await chooseImagePath();
    if (path === null) return;
    await withBusy(image, async () => {
      try {
        const asset = await importSignerImage({ signerId: signer.id, path });
        signer.asset_id = asset.asset_id;
        showStatus(imageStatus, imageSizeText(asset), "ok");
        showToast(translate("signers.imageAdded", { signer: signerLabel(signer) }));
      } catch (error) {
        const text = errorText(error);
        showStatus(imageStatus, translate("profile.importFailed", { error: text }), "error");
        showToast(translate("signers.imageFailed", { error: text }), "error");
      }
    });
  });

  makeDefault?.addEventListener("click", () =>
    withBusy(makeDefault, async () => {
      try {
        await makeDefaultSigner({ signerId: signer.id });
      } catch (error) {
        showToast(translate("signers.saveFailed", { error: errorText(error) }), "error");
        return;
      }
      showToast(translate("signers.madeDefault", { signer: signerLabel(signer) }));
      await reload();
    }));

  remove.addEventListener("click", () => {
    const label = signerLabel(signer);
    showConfirmRow(confirm, {
      text: translate("signers.removeConfirm", { signer: label }),
      confirmLabel: translate("signers.remove"),
      onConfirm: async () => {
        try {
          await deleteSigner({ signerId: signer.id });
        } catch (error) {
          showToast(translate("signers.saveFailed", { error: errorText(error) }), "error");
          return;
        }
        showToast(translate("signers.removed", { signer: label }));
        await reload();
      },
    });
  });
  return row;
}

export function createSignersPanel(profileIdOf) {
  const card = makeCard(translate("signers.title"), translate("signers.description"));
  const stop = (event) => event.stopPropagation();
  card.addEventListener("input", stop);
  card.addEventListener("change", stop);
  const note = el("p", "signers-note");
  const list = el("div", "signers-list");
  const buttons = el("div", "button-row");
  const add = button(translate("signers.add"), undefined, translate("signers.addTip"));
  buttons.append(add);
  card.append(note, list, buttons);
  list.hidden = true;
  buttons.hidden = true;
  setStatusQuietly(note, translate("profile.saveFirst"), "info");
  let justAdded = null;

  async function load() {
    let signers;
    try {
      signers = await listSigners({ profileId: profileIdOf() });
    } catch (error) {
      showStatus(note, translate("signers.loadFailed", { error: errorText(error) }), "error");
      return;
    }
    if (signers.length === 0) setStatusQuietly(note, translate("signers.none"), "info");
    else setStatusQuietly(note, "");
    list.replaceChildren(...signers.map((signer, at) => signerRow(signer, at === 0, load)));
    if (justAdded) {
      list.querySelector(`[data-signer="${CSS.escape(justAdded)}"] input`)?.focus();
      justAdded = null;
    }
  }

  add.addEventListener("click", () =>
    withBusy(add, async () => {
      const id = newId();
      try {
        await saveSigner({ signer: { id, profile_id: profileIdOf(), name: "", sort_order: 0 } });
      } catch (error) {
        showToast(translate("signers.saveFailed", { error: errorText(error) }), "error");
        return;
      }
      justAdded = id;
      await load();
      showToast(translate("signers.added"));
    }));

  return {
    element: card,
    enable() {
      list.hidden = false;
      buttons.hidden = false;
      return load();
    },
  };
}

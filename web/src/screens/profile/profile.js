// The profile editor: one issuer profile, the letterhead every document of
// it prints. Its form saves with the Save bars; the logo, the stamp and the
// signers panel store each change at once and never make the form dirty.
// The form's cards are in profileform.js, the marks card in
// profilemarks.js, the rules in profilerules.js.

import { markInvalid, retitle, withdrawAndFocus } from "../../core/a11y.js";
import { formatLineAmounts, getProfile, parseLineAmounts, saveProfile } from "../../core/client.js";
import { westernNumberText } from "../../core/digits.js";
import { errorText } from "../../widgets/images.js";
import { detailCards, identityCard } from "./profileform.js";
import { mountMarksCard } from "./profilemarks.js";
import { buildProfile, newProfileTemplate, profileCurrency } from "./profilerules.js";
import { createSignersPanel } from "./signerspanel.js";
import { translate } from "../../core/text.js";
import { createFormActions, dropLeaveGuard, makeScreenIntro, showToast } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

async function rateText(profile) {
  if (typeof profile.default_tax_rate !== "number") return "";
  const rows = await formatLineAmounts({ currency: profile.currency, lines: [{ qty: 0, unit_price: 0, tax_rate: profile.default_tax_rate }] });
  return rows[0].tax_rate;
}

// The editor as a card: `mount` loads the profile and draws the form;
// `update` takes changed state (the stored profile, whether it was ever
// saved, the stored marks) and redraws what shows it.
/** @param {{ profileId: string | null, onSaved?: (profile: *) => void }} options */
export function profileEditorCard({ profileId, onSaved = () => {} }) {
  const state = { profile: null, savedOnce: Boolean(profileId), storedMarks: [] };
  const parts = {};
  const controls = {};
  let signers = null;

  // A saved profile is called by its name; only a new one is "New profile".
  function writeHeading() {
    const name = String(state.profile?.display_name ?? "").trim();
    parts.heading = retitle(parts.heading, state.savedOnce && name ? name : translate(state.savedOnce ? "profile.editTitle" : "profile.newTitle"));
  }

  function update(changes) {
    const wasSaved = state.savedOnce;
    Object.assign(state, changes);
    if (!parts.heading) return;
    if ("profile" in changes || "savedOnce" in changes) writeHeading();
    parts.marks.update(changes);
    if ("savedOnce" in changes && state.savedOnce && !wasSaved) signers.enable();
  }

  const values = () => Object.fromEntries(Object.entries(controls).map(([name, control]) => [name, control.value]));

  // The default tax rate as the back end reads it, or undefined for a blank
  // box; a rate it refuses fails the save.
  async function readRate(actions) {
    const currency = profileCurrency(controls.currency.value);
    const rateBox = westernNumberText(controls.default_tax_rate.value);
    try {
      const parsed = await parseLineAmounts({ currency, lines: [{ qty: "", unit_price: "", tax_rate: rateBox }] });
      if (parsed.errors.length > 0) throw new Error(translate("profile.rateError", { message: parsed.errors[0].message }));
      return { ok: true, rate: rateBox.trim() !== "" ? parsed.lines[0].tax_rate : undefined };
    } catch (error) {
      const message = translate("profile.saveFailed", { error: errorText(error) });
      actions.setStatus(message, "error");
      showToast(translate("profile.fixTaxRate", { message }), "error");
      return { ok: false };
    }
  }

  async function save(actions) {
    const topStatus = actions.top.querySelector(".form-actions-status");
    const { ok, rate } = await readRate(actions);
    if (!ok) return false;
    const built = buildProfile(state.profile, values(), rate);
    const nameBlank = built.display_name === "";
    const legalBlank = built.legal_name === "";
    markInvalid(controls.display_name, topStatus, nameBlank);
    markInvalid(controls.legal_name, topStatus, legalBlank);
    if (nameBlank || legalBlank) {
      actions.setStatus(translate("profile.namesRequired"), "error");
      showToast(translate("profile.namesRequiredToast"), "error");
      withdrawAndFocus(nameBlank ? controls.display_name : controls.legal_name);
      return false;
    }
    try {
      await saveProfile({ profile: built });
    } catch (error) {
      const text = errorText(error);
      actions.setStatus(translate("profile.saveFailed", { error: text }), "error");
      showToast(translate("profile.saveFailedToast", { error: text }), "error");
      return false;
    }
    update({ profile: built, savedOnce: true });
    actions.setStatus(translate("common.saved"));
    showToast(translate("profile.savedToast"));
    onSaved(state.profile);
    return true;
  }

  async function mount(view) {
    state.profile = profileId ? await getProfile({ id: profileId }) : newProfileTemplate();
    const profile = state.profile;
    const startRate = await rateText(profile);

    const form = el("form", "profile-form");
    form.noValidate = true;
    form.addEventListener("submit", (event) => event.preventDefault());
    const identity = identityCard(profile, controls);
    parts.marks = mountMarksCard({ state, update });
    signers = createSignersPanel(() => state.profile.id);
    parts.heading = el("h2");
    parts.heading.dir = "auto";
    writeHeading();
    const details = detailCards(profile, controls, startRate);

    const actions = createFormActions({
      saveLabel: translate("profile.saveButton"),
      saveHint: translate("profile.saveTip"),
      thing: translate("profile.thing"),
      watch: form,
      save,
      discard: async () => {
        dropLeaveGuard();
        await renderProfileEditor(view, state.savedOnce ? state.profile.id : null, onSaved);
      },
    });

    form.append(
      parts.heading,
      makeScreenIntro(translate(profileId ? "intro.profile-edit" : "intro.profile-new")),
      actions.top, identity, parts.marks.card, signers.element, ...details, actions.bottom,
    );
    view.replaceChildren(form);
    if (state.savedOnce) signers.enable();
    return { form, actions };
  }

  return { state, mount, update };
}

/**
 * @param {HTMLElement} view
 * @param {string | null} profileId
 * @param {(profile: *) => void} [onSaved]
 */
export async function renderProfileEditor(view, profileId, onSaved = () => {}) {
  const card = profileEditorCard({ profileId, onSaved });
  return { ...(await card.mount(view)), card };
}

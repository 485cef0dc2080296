// The profile editor: one issuer profile, the letterhead every document of
// it prints. Its form saves with the Save bars; the logo, the stamp and the
// signers panel store each change at once and never make the form dirty.

import { markAltText, markInvalid, withdrawAndFocus } from "./a11y.js";
import { formatLineAmounts, getProfile, importImage, newId, parseLineAmounts, profileMarks, saveProfile } from "./client.js";
import { chooseImagePath, errorText, imageSizeText } from "./images.js";
import { registerScreen } from "./shell.js";
import { createSignersPanel } from "./signerspanel.js";
import { translate } from "./text.js";
import {
  addFieldHint,
  createFormActions,
  dropLeaveGuard,
  makeCard,
  makeScreenIntro,
  setStatusQuietly,
  showStatus,
  showToast,
  withBusy,
} from "./widgets.js";
import { el } from "./dom.js";

export function newProfileTemplate() {
  return {
    id: newId(),
    display_name: "",
    legal_name: "",
    is_company: true,
    address: {},
    prices_include_tax: false,
    currency: "USD",
    due_in_days: 30,
    paper_size: "A4",
    number_style: "comma_thousands_period_decimal",
    date_style: "ymd",
  };
}

// A number box's text as a whole count of days. The back end keeps days as
// an integer and refuses a fraction, so "30.5" counts as 30.
export function wholeDays(text) {
  const value = Number(String(text ?? "").trim());
  if (String(text ?? "").trim() === "" || !Number.isFinite(value)) return undefined;
  return Math.trunc(value);
}

export function profileCurrency(text) {
  const code = String(text ?? "").trim().toUpperCase();
  return code === "" ? "USD" : code;
}

const addressKeys = ["line1", "line2", "city", "region", "postcode", "country"];
const optionalKeys = [
  "trading_name", "phone", "email", "website", "tax_id", "tax_id_label", "second_id", "second_id_label", "payment_note",
];

// `values` holds the controls' texts by field name (address lines by their
// own names); `rate` is the parsed rate, undefined for a blank box.
export function buildProfile(base, values, rate) {
  const profile = {
    id: base.id,
    display_name: String(values.display_name ?? "").trim(),
    legal_name: String(values.legal_name ?? "").trim(),
    is_company: values.is_company === "true",
    address: {},
    prices_include_tax: values.prices_include_tax === "true",
    currency: profileCurrency(values.currency),
    due_in_days: wholeDays(values.due_in_days) ?? 0,
    paper_size: values.paper_size,
    number_style: values.number_style,
    date_style: values.date_style,
  };
  for (const key of addressKeys) {
    const text = String(values[key] ?? "").trim();
    if (text) profile.address[key] = text;
  }
  for (const key of optionalKeys) {
    const text = String(values[key] ?? "").trim();
    if (text) profile[key] = text;
  }
  if (rate !== undefined) profile.default_tax_rate = rate;
  return profile;
}

const markKinds = [
  { kind: "logo", button: "profile.chooseLogo", tip: "profile.hintLogo", label: "profile.markLogo", noun: "profile.nounLogo" },
  { kind: "stamp", button: "profile.chooseStamp", tip: "profile.hintStamp", label: "profile.markStamp", noun: "profile.nounStamp" },
];

const selects = {
  is_company: [["true", "profile.company"], ["false", "profile.individual"]],
  prices_include_tax: [["false", "profile.pricesExclude"], ["true", "profile.pricesInclude"]],
  paper_size: [["A4", null, "A4"], ["Letter", null, "Letter"]],
  number_style: [
    ["comma_thousands_period_decimal", null, "1,234.56"],
    ["period_thousands_comma_decimal", null, "1.234,56"],
    ["space_thousands_comma_decimal", null, "1 234,56"],
  ],
  date_style: [["ymd", null, "YYYY-MM-DD"], ["dmy", null, "DD/MM/YYYY"], ["mdy", null, "MM/DD/YYYY"], ["d_month_yyyy", "profile.dateMonthName"]],
};

function makeSelect(options, selected) {
  const select = el("select");
  for (const [value, key, fixed] of options) {
    const option = el("option", undefined, key ? translate(key) : fixed);
    option.value = value;
    select.append(option);
  }
  select.value = String(selected);
  return select;
}

function field(labelKey, control, hintKey) {
  const label = el("label", "field");
  label.append(el("span", undefined, translate(labelKey)), control);
  addFieldHint(control, translate(hintKey));
  return label;
}

function textBox(value, type = "text") {
  const input = el("input");
  input.type = type;
  input.value = value ?? "";
  return input;
}

async function rateText(profile) {
  if (typeof profile.default_tax_rate !== "number") return "";
  const rows = await formatLineAmounts(profile.currency, [{ qty: 0, unit_price: 0, tax_rate: profile.default_tax_rate }]);
  return rows[0].tax_rate;
}

// The editor as a card: `mount` loads the profile and draws the form;
// `update` takes changed state (the stored profile, whether it was ever
// saved, the stored marks) and redraws what shows it. The mark pickers
// answer through one listener on their row, by their `data-mark` kind.
export function profileEditorCard({ profileId, onSaved = () => {} }) {
  const state = { profile: null, savedOnce: Boolean(profileId), storedMarks: [] };
  const parts = { markViews: new Map(), markButtons: [] };
  const controls = {};
  let signers = null;

  // The stored logo and stamp as small pictures with their true size. A
  // failed read leaves the pickers as they are: the marks still print.
  async function readStoredMarks() {
    let stored;
    try {
      stored = await profileMarks(state.profile.id);
    } catch {
      return;
    }
    update({ storedMarks: Array.isArray(stored) ? stored : [] });
  }

  function drawStoredMarks() {
    for (const entry of state.storedMarks) {
      const view = parts.markViews.get(entry.kind);
      if (!view || typeof entry.thumbnail !== "string" || !entry.thumbnail.startsWith("data:image/")) continue;
      view.thumb.src = entry.thumbnail;
      view.thumb.alt = markAltText(entry.kind, state.profile.display_name);
      view.thumb.hidden = false;
      if (view.status.textContent === "") setStatusQuietly(view.status, imageSizeText(entry), "ok");
    }
  }

  // A saved profile is called by its name; only a new one is "New profile".
  function writeHeading() {
    const name = String(state.profile?.display_name ?? "").trim();
    parts.heading.textContent = state.savedOnce && name ? name : translate(state.savedOnce ? "profile.editTitle" : "profile.newTitle");
  }

  function showMarks() {
    parts.marksRow.hidden = !state.savedOnce;
    for (const pick of parts.markButtons) pick.disabled = !state.savedOnce;
  }

  function update(changes) {
    const wasSaved = state.savedOnce;
    Object.assign(state, changes);
    if (!parts.heading) return;
    if ("profile" in changes || "savedOnce" in changes) writeHeading();
    if ("savedOnce" in changes) {
      showMarks();
      if (state.savedOnce) parts.marksNote.textContent = "";
      if (state.savedOnce && !wasSaved) signers.enable();
    }
    if ("storedMarks" in changes) drawStoredMarks();
  }

  async function importMark(mark, pick) {
    const { status } = parts.markViews.get(mark.kind);
    const path = await chooseImagePath();
    if (path === null) return;
    await withBusy(pick, async () => {
      try {
        const asset = await importImage(state.profile.id, mark.kind, path);
        showStatus(status, imageSizeText(asset), "ok");
        showToast(translate("profile.markAdded", { label: translate(mark.label) }));
        await readStoredMarks();
      } catch (error) {
        const text = errorText(error);
        showStatus(status, translate("profile.importFailed", { error: text }), "error");
        showToast(translate("profile.markFailed", { noun: translate(mark.noun), error: text }), "error");
      }
    });
  }

  const values = () => Object.fromEntries(Object.entries(controls).map(([name, control]) => [name, control.value]));

  async function save(actions) {
    const topStatus = actions.top.querySelector(".form-actions-status");
    const currency = profileCurrency(controls.currency.value);
    const rateBox = controls.default_tax_rate.value;
    let rate;
    try {
      const parsed = await parseLineAmounts(currency, [{ qty: "", unit_price: "", tax_rate: rateBox }]);
      if (parsed.errors.length > 0) throw new Error(translate("profile.rateError", { message: parsed.errors[0].message }));
      if (rateBox.trim() !== "") rate = parsed.lines[0].tax_rate;
    } catch (error) {
      const message = translate("profile.saveFailed", { error: errorText(error) });
      actions.setStatus(message, "error");
      showToast(translate("profile.fixTaxRate", { message }), "error");
      return false;
    }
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
      await saveProfile(built);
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
    state.profile = profileId ? await getProfile(profileId) : newProfileTemplate();
    const profile = state.profile;
    const startRate = await rateText(profile);

    const form = el("form", "profile-form");
    form.noValidate = true;
    form.addEventListener("submit", (event) => event.preventDefault());
    const box = (name, value, type) => (controls[name] = textBox(value, type));
    const choice = (name, selected) => (controls[name] = makeSelect(selects[name], selected));

    // Identity.
    const identity = makeCard(translate("profile.identity"), translate("profile.identityDescription"));
    identity.append(
      field("profile.fieldDisplayName", box("display_name", profile.display_name), "profile.hintDisplayName"),
      field("profile.fieldLegalName", box("legal_name", profile.legal_name), "profile.hintLegalName"),
      field("profile.fieldTradingName", box("trading_name", profile.trading_name), "profile.hintTradingName"),
      field("profile.fieldPersonOrCompany", choice("is_company", profile.is_company !== false), "profile.hintIsCompany"),
    );
    controls.display_name.setAttribute("aria-required", "true");
    controls.legal_name.setAttribute("aria-required", "true");

    // Marks.
    const marks = makeCard(translate("profile.marks"));
    parts.marksNote = el("p", "note", state.savedOnce ? "" : translate("profile.saveFirst"));
    parts.marksRow = el("div", "marks-row");
    for (const mark of markKinds) {
      const picker = el("div", "mark-picker");
      const pick = el("button", undefined, translate(mark.button));
      pick.type = "button";
      pick.title = translate(mark.tip);
      pick.dataset.mark = mark.kind;
      const status = el("span", "mark-status");
      const thumb = el("img", "mark-thumb");
      thumb.hidden = true;
      picker.append(thumb, pick, status);
      parts.marksRow.append(picker);
      parts.markButtons.push(pick);
      parts.markViews.set(mark.kind, { thumb, status });
    }
    parts.marksRow.addEventListener("click", (event) => {
      const pick = event.target instanceof Element ? event.target.closest("button[data-mark]") : null;
      const mark = markKinds.find((m) => m.kind === pick?.dataset.mark);
      if (mark && !pick.disabled) importMark(mark, pick);
    });
    if (state.savedOnce) readStoredMarks();
    const marksHint = el("small", "field-hint", translate("profile.marksHint"));
    marks.append(parts.marksNote, marksHint, parts.marksRow);
    showMarks();

    signers = createSignersPanel(() => state.profile.id);

    parts.heading = el("h2");
    parts.heading.dir = "auto";
    writeHeading();

    // Address, contact, tax, defaults.
    const address = makeCard(translate("profile.address"), translate("profile.addressDescription"));
    const addressFields = [
      ["line1", "profile.fieldLine1", "profile.hintLine1"], ["line2", "profile.fieldLine2", "profile.hintLine2"],
      ["city", "profile.fieldCity", "profile.hintCity"], ["region", "profile.fieldRegion", "profile.hintRegion"],
      ["postcode", "profile.fieldPostcode", "profile.hintPostcode"], ["country", "profile.fieldCountry", "profile.hintCountry"],
    ];
    for (const [name, label, hint] of addressFields) address.append(field(label, box(name, profile.address?.[name]), hint));

    const contact = makeCard(translate("profile.contact"), translate("profile.contactDescription"));
    contact.append(
      field("profile.fieldPhone", box("phone", profile.phone, "tel"), "profile.hintContact"),
      field("profile.fieldEmail", box("email", profile.email, "email"), "profile.hintContact"),
      field("profile.fieldWebsite", box("website", profile.website), "profile.hintContact"),
    );

    const tax = makeCard(translate("profile.tax"), translate("profile.taxDescription"));
    box("tax_id_label", profile.tax_id_label).placeholder = translate("profile.taxIdLabelPlaceholder");
    box("default_tax_rate", startRate).placeholder = translate("profile.taxRatePlaceholder");
    controls.default_tax_rate.inputMode = "decimal";
    const note = el("textarea");
    note.rows = 3;
    note.value = profile.payment_note ?? "";
    controls.payment_note = note;
    tax.append(
      field("profile.fieldTaxId", box("tax_id", profile.tax_id), "profile.hintTaxId"),
      field("profile.fieldTaxIdLabel", controls.tax_id_label, "profile.hintTaxIdLabel"),
      field("profile.fieldSecondId", box("second_id", profile.second_id), "profile.hintSecondId"),
      field("profile.fieldSecondIdLabel", box("second_id_label", profile.second_id_label), "profile.hintSecondIdLabel"),
      field("profile.fieldDefaultTaxRate", controls.default_tax_rate, "profile.hintDefaultTaxRate"),
      field("profile.fieldTaxDisplay", choice("prices_include_tax", profile.prices_include_tax === true), "profile.hintPricesIncludeTax"),
      field("profile.fieldPaymentNote", note, "profile.hintPaymentNote"),
    );

    const defaults = makeCard(translate("profile.defaults"), translate("profile.defaultsDescription"));
    const days = box("due_in_days", String(profile.due_in_days ?? ""), "number");
    days.min = "0";
    defaults.append(
      field("profile.fieldCurrency", box("currency", profile.currency), "profile.hintCurrency"),
      field("profile.fieldDueInDays", days, "profile.hintDueInDays"),
      field("profile.fieldPaperSize", choice("paper_size", profile.paper_size ?? "A4"), "profile.hintPaperSize"),
      field("profile.fieldNumberStyle", choice("number_style", profile.number_style ?? "comma_thousands_period_decimal"), "profile.hintNumberStyle"),
      field("profile.fieldDateStyle", choice("date_style", profile.date_style ?? "ymd"), "profile.hintDateStyle"),
    );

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
      actions.top, identity, marks, signers.element, address, contact, tax, defaults, actions.bottom,
    );
    view.replaceChildren(form);
    if (state.savedOnce) signers.enable();
    return { form, actions };
  }

  return { state, mount, update };
}

export async function renderProfileEditor(view, profileId, onSaved = () => {}) {
  const card = profileEditorCard({ profileId, onSaved });
  return { ...(await card.mount(view)), card };
}

registerScreen("profile", (view, context) => renderProfileEditor(view, context.route.id ?? null));

// The start screen: what the active profile is owed per currency, the
// recurring drafts that wait, the export reminder and the documents still
// open, oldest due first. Without a profile, a short "Get started" card.

import { currencyDigits, getProfile, homeOpenPage, homeOverview, issueDocument, listTypes, renderPreview } from "../../core/client.js";
import { dataTable, firstSlice, tableRowsGrown } from "../../widgets/datatable.js";
import { styledDateText } from "../../core/dates.js";
import { issuedToast } from "../../widgets/issued.js";
import { issueGapKeys } from "../../shared/issuerules.js";
import { defaultInvoiceType } from "../../core/kinds.js";
import { moneyText } from "../../core/money.js";
import { translate } from "../../core/text.js";
import { makeCard, makeScreenIntro, showConfirmRow, showStatus, showToast } from "../../widgets/widgets.js";
import { button, el, withWholeDates } from "../../core/dom.js";

const exportNudgeDays = 14;
// Dates and amounts keep their left-to-right order inside a right-to-left
// sentence; a party's name takes the direction of its own first letter.
const ltr = (text) => `\u2066${text}\u2069`;
const isolated = (text) => `\u2068${text}\u2069`;
const errorText = (error) => (error instanceof Error ? error.message : String(error));

// Owed less than nothing (credit notes or payments beyond the invoices) is
// a credit the customers hold, said in words rather than with a minus.
export function tileView(row, digits) {
  // A currency whose sums could not be made (amounts stored before they
  // were bounded) shows no figures, only the mark.
  if (row.overflow) {
    return { code: row.code, receivableText: "—", overdueText: "—", paidThisMonthText: "—", hasOverdue: false, overflow: true };
  }
  const inCredit = Number(row.receivable_minor) < 0;
  return {
    code: row.code,
    inCredit,
    receivableText: moneyText(inCredit ? -Number(row.receivable_minor) : row.receivable_minor, digits, row.code),
    overdueText: moneyText(row.overdue_minor, digits, row.code),
    paidThisMonthText: moneyText(row.paid_this_month_minor, digits, row.code),
    hasOverdue: Number(row.overdue_minor) !== 0,
  };
}

function tile(view) {
  const card = makeCard(view.code);
  card.classList.add("home-tile");
  if (view.hasOverdue) card.classList.add("home-tile-overdue");
  const stat = (key, value) => el("p", undefined, translate("home.stat", { label: translate(key), value: ltr(value) }));
  card.append(
    stat(view.inCredit ? "home.inCredit" : "home.outstanding", view.receivableText),
    stat("home.overdue", view.overdueText),
    stat("home.paidThisMonth", view.paidThisMonthText),
  );
  if (view.overflow) card.append(el("p", "status-box status-error", translate("home.tooLarge")));
  return card;
}

function getStartedCard(navigate) {
  const card = makeCard(translate("home.getStarted"));
  card.classList.add("get-started-card");
  const steps = el("ol");
  for (const key of ["home.step1", "home.step2", "home.step3"]) steps.append(el("li", undefined, translate(key)));
  const row = el("div", "button-row");
  const create = button(translate("home.createProfile"), "primary", translate("home.createProfileTip"));
  create.addEventListener("click", () => navigate({ name: "profile", id: null }));
  row.append(create);
  card.append(steps, row);
  return card;
}

function startPanel(profileId, navigate) {
  const panel = el("div", "home-start");
  const row = el("div", "button-row");
  const newInvoice = button(translate("home.newInvoice"), "primary", translate("home.newInvoiceTip"));
  newInvoice.addEventListener("click", async () => {
    let types;
    try {
      types = await listTypes({ profileId, includeArchived: false });
    } catch (error) {
      showToast(translate("home.startInvoiceFailed", { reason: errorText(error) }), "error");
      return;
    }
    const type = defaultInvoiceType(types);
    const route = { name: "document", id: null, profileId };
    if (type) route.typeId = type.id;
    navigate(route);
  });
  const seeAll = button(translate("home.seeAll"), undefined, translate("home.seeAllTip"));
  seeAll.addEventListener("click", () => navigate({ name: "records" }));
  row.append(newInvoice, seeAll);
  panel.append(el("p", "note", translate("home.nothingOpenHint")), row);
  return panel;
}

export function bannerRow(draft) {
  const partyName = draft.party?.name ?? "";
  return {
    documentId: draft.id,
    partyName,
    issueDate: draft.issue_date,
    issuable: partyName.trim() !== "" && (draft.lines?.length ?? 0) > 0,
  };
}

function recurringBanner(drafts, { open, issue, dateStyle }) {
  const card = makeCard(translate("banner.heading", { count: drafts.length }), translate("banner.description"));
  card.classList.add("recurring-banner");
  const list = el("ul", "recurring-banner-list");
  const slots = [];
  for (const draft of drafts) {
    const row = bannerRow(draft);
    const item = el("li");
    const party = row.partyName.trim() === "" ? translate("banner.noParty") : row.partyName;
    item.append(withWholeDates(el("span", "recurring-banner-label"), translate("banner.rowLabel", { party: isolated(party), date: ltr(styledDateText(row.issueDate, dateStyle)) })));
    const openButton = button(translate("banner.open"));
    openButton.addEventListener("click", () => open(draft));
    item.append(openButton);
    if (row.issuable) {
      const issueButton = button(translate("banner.issue"), "primary");
      const slot = el("div");
      slot.hidden = true;
      slots.push(slot);
      let opening = false;
      issueButton.addEventListener("click", async () => {
        if (opening) return;
        opening = true;
        for (const other of slots) if (other !== slot) other.hidden = true;
        // A draft with a party and lines may still come to nothing, which
        // the check of its page says; the confirmation says it too.
        let warnings = [];
        try {
          warnings = (await renderPreview({ typeId: draft.doc_type_id, documentId: draft.id, layoutOverride: null, pages: "first" }))?.warnings ?? [];
        } catch {
          warnings = [];
        }
        opening = false;
        showConfirmRow(slot, {
          text: translate("document.issueConfirm"),
          confirmLabel: translate("document.issueNow"),
          onConfirm: () => issue(draft),
          detailsLead: translate("document.issueGapsLead"),
          details: issueGapKeys(draft, warnings).map((key) => translate(key)),
        });
      });
      item.append(issueButton, slot);
    }
    list.append(item);
  }
  card.append(list);
  return card;
}

// Places of a row's members in the open rows of `home_open_page`; the
// party, due date and currency name their text by its place in the
// answer's "texts".
const openAt = Object.freeze({ id: 0, number: 1, party: 2, due: 3, currency: 4 });

// The open rows of a page as the screen reads them.
function openRowViews(open) {
  return (open?.rows ?? []).map((row) => openRowView(open, row));
}

function openRowView({ texts }, row) {
  const text = (place) => (place === null || place === undefined ? undefined : texts[place]);
  return {
    id: row[openAt.id],
    numberText: row[openAt.number] ?? translate("common.draftNumber"),
    partyName: text(row[openAt.party]) ?? "",
    dueDate: text(row[openAt.due]) ?? null,
    currency: text(row[openAt.currency]),
  };
}

async function digitsOf(codes) {
  const answers = await Promise.all(codes.map((code) => currencyDigits({ code })));
  return new Map(codes.map((code, at) => [code, typeof answers[at] === "number" ? answers[at] : 2]));
}

/**
 * @param {HTMLElement} view
 * @param {{ profileId: string, navigate: (route: *) => *, folderWarning?: string }} options
 */
export async function renderHome(view, { profileId, navigate, folderWarning }) {
  const section = el("section", "home");
  section.append(el("h2", undefined, translate("home.title")), makeScreenIntro(translate("intro.home")));
  if (!profileId) {
    view.replaceChildren(section);
    section.append(el("p", "note", translate("common.noProfile")), getStartedCard(navigate));
    return;
  }

  // The figures, and the open documents a page at a time, as short rows
  // sharing their texts: a profile may wait for many thousands of
  // payments, so the screen is drawn with the first page and the next is
  // asked for as the reader nears the last row drawn.
  // Dates read as the profile writes them; without its answer, as stored.
  const dateStyleOf = getProfile({ id: profileId }).then((profile) => profile?.date_style, () => undefined);
  const [summary, first] = await Promise.all([homeOverview({ profileId, limit: 0 }), homeOpenPage({ profileId, after: null, limit: firstSlice })]);
  await drawHome(view, section, summary, first, await dateStyleOf, { profileId, navigate, folderWarning });
}

// Draws the screen with the figures of `summary` and the first page of the
// open list, `first`; the rest of the list is asked for as it is neared.
async function drawHome(view, section, summary, first, dateStyle, { profileId, navigate, folderWarning }) {
  const open = (doc) => navigate({ name: "document", id: doc.id, profileId: doc.profile_id });
  const bannerSlot = el("div", "recurring-banner-slot");
  const note = el("p", "home-note");
  if (folderWarning) showStatus(note, folderWarning, "info");

  const issue = async (draft) => {
    showStatus(note, "");
    let answer;
    try {
      answer = await issueDocument({ id: draft.id });
    } catch (error) {
      const reason = errorText(error);
      showStatus(note, translate("home.issueFailed", { reason }), "error");
      showToast(translate("home.issueFailedToast", { reason }), "error");
      return;
    }
    // The result answers the user's own press, said at once as on the
    // document screen.
    showToast(issuedToast(translate("home.draftIssued"), answer.pdf_path), "ok", { politeness: "assertive" });
    // Issuing takes a while: a user who went to another screen meanwhile
    // keeps it.
    if (!section.isConnected) return;
    await renderHome(view, { profileId, navigate, folderWarning: answer.folder_warning ?? undefined });
  };
  if (summary.recurring_ready.length > 0) bannerSlot.append(recurringBanner(summary.recurring_ready, { open, issue, dateStyle }));

  const codes = summary.currencies.map((row) => row.code);
  const digits = await digitsOf(codes);
  const tiles = el("div", "home-tiles");
  for (const row of summary.currencies) tiles.append(tile(tileView(row, digits.get(row.code))));

  section.append(bannerSlot, note, tiles);
  const days = summary.last_export_days;
  if (typeof days === "number" && days >= exportNudgeDays) {
    section.append(el("p", "export-nudge status-box status-info", translate("home.exportNudge", { count: days })));
  }

  // The open rows held so far, from the list's start; the next page is
  // added to them as the reader nears the last one drawn.
  const rows = openRowViews(first.page);
  const total = Math.max(first.total ?? rows.length, rows.length);
  let wrap = null;
  async function more() {
    try {
      // Asked for from the last row held, not by its place, so that a deep
      // page costs the back end what the first does.
      const page = await homeOpenPage({ profileId, after: rows[rows.length - 1].id, limit: firstSlice });
      if (!section.isConnected) return;
      rows.push(...openRowViews(page.page));
    } catch {
      // The reader nearing the last row asks again.
    }
    tableRowsGrown(wrap);
  }
  const card = makeCard(translate("home.openTitle"), translate("home.openDescription"));
  if (rows.length === 0) {
    card.append(el("p", "note", translate("home.nothingOpen")), startPanel(profileId, navigate));
  } else {
    wrap = dataTable({
      label: translate("home.openTitle"),
      rows,
      columns: [
        { header: translate("records.col.number"), cell: (row) => row.numberText, link: true },
        { header: translate("records.col.party"), cell: (row) => row.partyName },
        { header: translate("records.col.due"), cell: (row) => (row.dueDate ? styledDateText(row.dueDate, dateStyle) : "—") },
      ],
      onOpen: (row) => navigate({ name: "document", id: row.id, profileId }),
      openTip: translate("records.openTip"),
      // A profile may wait for thousands of payments: the rows past the
      // first page are asked for and drawn as they are scrolled to.
      firstRows: firstSlice,
      total,
      more,
    });
    card.append(wrap);
  }
  section.append(card);
  view.replaceChildren(section);
}

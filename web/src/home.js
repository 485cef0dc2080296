// The start screen: what the active profile is owed per currency, the
// recurring drafts that wait, the export reminder and the documents still
// open, oldest due first. Without a profile, a short "Get started" card.

import { currencyDigits, getProfile, homeOverview, issueDocument, listTypes, renderPreview } from "./client.js";
import { dataTable, firstPageThenWhole, firstSlice, redrawTableRows } from "./datatable.js";
import { styledDateText } from "./dates.js";
import { issuedToast } from "./issued.js";
import { issueGapKeys } from "./issuerules.js";
import { defaultInvoiceType } from "./kinds.js";
import { moneyText } from "./money.js";
import { registerScreen } from "./shell.js";
import { translate } from "./text.js";
import { makeCard, makeScreenIntro, showConfirmRow, showStatus, showToast } from "./widgets.js";
import { button, el } from "./dom.js";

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
    item.append(el("span", "recurring-banner-label", translate("banner.rowLabel", { party: isolated(party), date: ltr(styledDateText(row.issueDate, dateStyle)) })));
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

// Places of a row's members in the open rows of `home_overview`; the party,
// due date and currency name their text by its place in the answer's
// "texts".
const openAt = Object.freeze({ id: 0, number: 1, party: 2, due: 3, currency: 4 });

// The open rows as the screen reads them: a row stays the array the answer
// holds, and its texts are looked up only when it is drawn.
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

export async function renderHome(view, { profileId, navigate, folderWarning }) {
  const section = el("section", "home");
  section.append(el("h2", undefined, translate("home.title")), makeScreenIntro(translate("intro.home")));
  if (!profileId) {
    view.replaceChildren(section);
    section.append(el("p", "note", translate("common.noProfile")), getStartedCard(navigate));
    return;
  }

  // The figures with the open documents as short rows sharing their texts:
  // the screen counts and lists them without loading a whole document. A
  // profile may wait for many thousands of payments, so the first rows come
  // in an answer of their own and are drawn before the rest are asked for.
  // Dates read as the profile writes them; without its answer, as stored.
  const dateStyleOf = getProfile({ id: profileId }).then((profile) => profile?.date_style, () => undefined);
  let shown = null;
  await firstPageThenWhole({
    first: firstSlice,
    ask: (limit) => homeOverview({ profileId, limit }),
    count: (summary) => summary.open?.rows?.length ?? 0,
    // A screen left, or drawn anew after an issue, takes nothing more.
    stale: () => shown !== null && !shown.section.isConnected,
    showFirst: async (summary, whole) => {
      shown = await drawHome(view, section, summary, await dateStyleOf, { profileId, navigate, folderWarning, whole });
    },
    // The figures are the first answer's: both count every document.
    showWhole: (summary) => shown.showOpen(summary),
  });
  shown?.table?.removeAttribute("aria-busy");
}

// Draws the screen with `summary` (its open rows marked busy unless they
// are `whole`); answers the drawn section, its open table (if any) and a
// way to show a later answer's open rows in it.
async function drawHome(view, section, summary, dateStyle, { profileId, navigate, folderWarning, whole }) {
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

  let openCard = null;
  let wrap = null;
  // A row's view is made when the row is drawn or opened: of a long list
  // only the first screens are drawn. The rows name their texts in the
  // answer they came in, which a later answer replaces.
  const shared = { texts: [] };
  function openList(rows) {
    const card = makeCard(translate("home.openTitle"), translate("home.openDescription"));
    wrap = null;
    if (rows.length === 0) {
      card.append(el("p", "note", translate("home.nothingOpen")), startPanel(profileId, navigate));
      return card;
    }
    wrap = dataTable({
      label: translate("home.openTitle"),
      rows,
      columns: [
        { header: translate("records.col.number"), cell: (row) => openRowView(shared, row).numberText, link: true },
        { header: translate("records.col.party"), cell: (row) => openRowView(shared, row).partyName },
        {
          header: translate("records.col.due"),
          cell: (row) => {
            const due = openRowView(shared, row).dueDate;
            return due ? styledDateText(due, dateStyle) : "—";
          },
        },
      ],
      onOpen: (row) => navigate({ name: "document", id: openRowView(shared, row).id, profileId }),
      openTip: translate("records.openTip"),
      // A profile may wait for thousands of payments: the rows past the
      // first screens are drawn as they are scrolled to.
      firstRows: firstSlice,
    });
    card.append(wrap);
    return card;
  }
  const shown = {
    section,
    get table() {
      return wrap?.querySelector("table") ?? null;
    },
    // The open rows of a later answer, drawn in place of those shown.
    showOpen(later) {
      const rows = later.open?.rows ?? [];
      shared.texts = later.open?.texts ?? [];
      if (wrap && rows.length > 0) {
        redrawTableRows(wrap, rows);
        return;
      }
      const card = openList(rows);
      openCard.replaceWith(card);
      openCard = card;
    },
  };
  shared.texts = summary.open?.texts ?? [];
  openCard = openList(summary.open?.rows ?? []);
  // The rest of the list is on its way.
  if (!whole) shown.table?.setAttribute("aria-busy", "true");
  section.append(openCard);
  view.replaceChildren(section);
  return shown;
}

registerScreen("home", (view, context) =>
  renderHome(view, { profileId: context.activeProfileId, navigate: context.navigate }));

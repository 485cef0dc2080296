// The payments panel and the credit-note link of the document screen. The
// back end keeps the payments, the link and the derived status; the page
// collects input, shows the answers and turns refusals into sentences.

import { nameByLabelText } from "../../core/a11y.js";
import {
  addPayment, currencyDigits, deletePayment, documentBalance, getProfile, linkCreditNote, listCreditCandidates,
  listLinkedCreditNotes, listPayments, newId, parseLineAmounts,
} from "../../core/client.js";
import { dataTable, tableActions } from "../../widgets/datatable.js";
import { westernNumberText } from "../../core/digits.js";
import { styledDateText } from "../../core/dates.js";
import { dateBox, readDateBox } from "../../widgets/datebox.js";
import {
  errorText, isRealDate, parsePaymentAmount, paymentErrorText, paymentsVisibility, todayLocal,
} from "./docrules.js";
import { creditRefusalText } from "./issuerules.js";
import { moneyText } from "../../core/money.js";
import { formatRoute } from "../../core/routes.js";
import { translate } from "../../core/text.js";
import {
  addFieldHint, introTexts, makeCard, showConfirmRow, showStatus, showToast, withBusy,
} from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

function field(labelText, input) {
  const label = el("label", "field");
  const text = el("span", undefined, labelText);
  label.append(text, input);
  nameByLabelText(input, text);
  return label;
}

// What is owed, or nothing for a void document. The status is the screen's
// status line's to say, once.
export function balanceLine(balance, amountText) {
  if (balance.derived_status === "void") return "";
  if (balance.balance_minor < 0) return translate("payments.overpaid", { amount: amountText(-balance.balance_minor) });
  if (balance.balance_minor === 0) return translate("payments.balanceZero", { amount: amountText(0) });
  return translate("payments.balanceDue", { amount: amountText(balance.balance_minor) });
}

const renders = new WeakMap();

export async function renderPaymentsPanel(container, doc, onBalance) {
  const ticket = (renders.get(container) ?? 0) + 1;
  renders.set(container, ticket);
  container.replaceChildren();
  const visibility = paymentsVisibility(doc);
  if (!visibility.section) return;

  let digits = 2;
  let style;
  let dateStyle;
  try {
    digits = (await currencyDigits({ code: doc.currency })) ?? 2;
  } catch {
    digits = 2;
  }
  try {
    ({ number_style: style, date_style: dateStyle } = await getProfile({ id: doc.profile_id }));
  } catch {
    style = undefined;
  }
  if (renders.get(container) !== ticket) return;
  const amountText = (minor) => moneyText(minor, digits, doc.currency, style);

  const card = makeCard(translate("payments.title"), introTexts.payments);
  card.classList.add("payments-card");
  // Shown once the first refresh finds what it holds (see refresh).
  card.hidden = !visibility.addForm;
  // The panel's state, shared by its parts: what it was drawn for, its
  // elements, and the payments the table shows, for its delete buttons.
  const panel = {
    doc, visibility, digits, dateStyle, amountText, onBalance, card,
    statusLine: el("p", "payments-balance"),
    tableArea: el("div", "payment-table"),
    confirmArea: el("div"),
    note: el("p", "payments-note"),
    creditArea: el("div", "payment-credits"),
    shown: [],
  };
  panel.confirmArea.hidden = true;
  card.append(panel.statusLine, panel.tableArea, panel.creditArea, panel.confirmArea);

  const form = visibility.addForm ? addForm(panel) : null;
  if (form) card.append(form.box);
  card.append(panel.note);
  container.replaceChildren(card);

  // The card's buttons answer through one listener, by their
  // `data-payment-action`; a row's delete button names its payment.
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-payment-action]") : null;
    if (!pressed || !card.contains(pressed) || pressed.disabled) return;
    if (pressed.dataset.paymentAction === "add") form?.add();
    else if (pressed.dataset.paymentAction === "delete") {
      const payment = panel.shown.find((candidate) => candidate.id === pressed.dataset.paymentId);
      if (payment) askDelete(panel, payment);
    }
  });

  try {
    await refresh(panel);
  } catch (error) {
    showStatus(panel.note, translate("payments.readFailed", { reason: paymentErrorText(error) }), "error");
  }
}

async function refresh(panel, highlight) {
  const { doc, visibility, card, statusLine, tableArea, confirmArea, amountText, dateStyle } = panel;
  const [payments, balance, credits] = await Promise.all([
    listPayments({ documentId: doc.id }), documentBalance({ id: doc.id }), creditNotesOf(doc),
  ]);
  panel.shown = payments;
  statusLine.textContent = balanceLine(balance, amountText);
  statusLine.hidden = statusLine.textContent === "";
  panel.onBalance?.(balance);
  // A void document takes no payments: its card stays only for payments
  // or credit notes it already has.
  card.hidden = !visibility.addForm && payments.length === 0 && credits.length === 0;
  tableArea.replaceChildren();
  confirmArea.replaceChildren();
  confirmArea.hidden = true;
  panel.creditArea.replaceChildren(...creditNotesTable(credits, amountText, dateStyle, doc.profile_id));
  if (payments.length === 0) {
    tableArea.append(el("p", "data-table-empty", translate("payments.none")));
    return;
  }
  tableArea.append(paymentsTable(panel, payments, highlight));
}

function paymentsTable(panel, payments, highlight) {
  const { amountText, dateStyle } = panel;
  const columns = [
    { header: translate("payments.col.date"), cell: (p) => styledDateText(p.date, dateStyle) },
    { header: translate("payments.col.method"), cell: (p) => p.method },
    { header: translate("payments.col.reference"), cell: (p) => p.reference ?? "" },
    { header: translate("payments.col.amount"), numeric: true, cell: (p) => amountText(p.amount) },
  ];
  if (panel.visibility.deleteRows) {
    columns.push({
      header: translate("payments.col.actions"),
      cell: (p) => {
        const remove = button(translate("payments.delete"));
        remove.dataset.paymentAction = "delete";
        remove.dataset.paymentId = p.id;
        return tableActions(remove);
      },
    });
  }
  return dataTable({
    label: translate("payments.title"),
    rows: payments,
    columns,
    rowClass: (p) => (p.id === highlight ? "just-saved" : ""),
  });
}

function askDelete(panel, payment) {
  const { confirmArea, note } = panel;
  showStatus(note, "");
  showConfirmRow(confirmArea, {
    text: translate("payments.deleteConfirm", {
      amount: panel.amountText(payment.amount), date: styledDateText(payment.date, panel.dateStyle),
    }),
    confirmLabel: translate("payments.deleteLabel"),
    onConfirm: async () => {
      try {
        await deletePayment({ id: payment.id });
      } catch (error) {
        confirmArea.replaceChildren();
        confirmArea.hidden = true;
        const text = translate("payments.notDone", { reason: paymentErrorText(error) });
        showStatus(note, text, "error");
        showToast(text, "error");
        await refresh(panel).catch(() => {});
        return;
      }
      confirmArea.replaceChildren();
      confirmArea.hidden = true;
      await refresh(panel).catch(() => {});
      // The user's own action answered: said at once, as one notice.
      showStatus(note, translate("payments.deleted"), "ok", "assertive");
      showToast(translate("payments.deletedToast"), "ok", { politeness: "assertive" });
    },
  });
}

function addForm(panel) {
  const box = el("div", "payment-add");
  const heading = el("h4", "card-subtitle", translate("payments.addHeading"));
  const date = dateBox(todayLocal(), panel.dateStyle);
  const amount = el("input");
  amount.type = "text";
  amount.placeholder = "0";
  const method = el("input");
  method.type = "text";
  method.placeholder = translate("payments.methodPlaceholder");
  const reference = el("input");
  reference.type = "text";
  const add = button(translate("payments.add"), "primary");
  add.dataset.paymentAction = "add";
  const rows = [
    field(translate("payments.fieldDate"), date),
    field(translate("payments.fieldAmount", { currency: panel.doc.currency }), amount),
    field(translate("payments.fieldMethod"), method),
    field(translate("payments.fieldReference"), reference),
  ];
  box.append(heading, ...rows);
  addFieldHint(date, translate("payments.hintDate"));
  addFieldHint(amount, translate("payments.hintAmount"));
  addFieldHint(method, translate("payments.hintMethod"));
  addFieldHint(reference, translate("payments.hintReference"));
  const row = el("div", "button-row");
  row.append(add);
  box.append(row);
  addFieldHint(add, translate("payments.hintAdd"));
  // Enter in any field adds the payment, as it would submit a form.
  box.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.isComposing || !(event.target instanceof HTMLInputElement)) return;
    event.preventDefault();
    if (!add.disabled) add.click();
  });
  return { box, add: () => addClicked(panel, { date, amount, method, reference, add }) };
}

async function addClicked(panel, { date, amount, method, reference, add }) {
  const { doc, note } = panel;
  showStatus(note, "");
  const errors = [];
  const paid = readDateBox(date);
  if (paid.bad || !isRealDate(paid.iso)) errors.push(translate("payments.dateRequired"));
  if (amount.value.trim() === "") errors.push(translate("payments.amountRequired"));
  if (errors.length) {
    const text = errors.join(" ");
    showStatus(note, text, "error");
    showToast(translate("payments.fixFields", { errors: text }), "error");
    return;
  }
  await withBusy(add, async () => {
    let parsed;
    try {
      const typed = westernNumberText(amount.value).trim();
      const answer = await parseLineAmounts({ currency: doc.currency, lines: [{ qty: "", unit_price: typed, tax_rate: "", discount: null }] });
      parsed = parsePaymentAmount(answer, panel.digits);
    } catch (error) {
      parsed = { error: errorText(error) };
    }
    if (parsed.error) {
      showStatus(note, parsed.error, "error");
      showToast(translate("payments.amountFormatHint", { error: parsed.error }), "error");
      return;
    }
    const payment = {
      id: newId(),
      document_id: doc.id,
      date: paid.iso,
      amount: parsed.minor,
      method: method.value.trim(),
    };
    if (reference.value.trim() !== "") payment.reference = reference.value.trim();
    try {
      await addPayment({ payment });
    } catch (error) {
      const reason = paymentErrorText(error);
      showStatus(note, translate("payments.notDone", { reason }), "error");
      showToast(translate("payments.addFailedToast", { reason }), "error");
      return;
    }
    amount.value = "";
    reference.value = "";
    await refresh(panel, payment.id).catch(() => {});
    showStatus(note, translate("payments.added"), "ok", "assertive");
    showToast(translate("payments.addedToast"), "ok", { politeness: "assertive" });
  });
}

// The credit notes that lower the document's balance: those linked to it
// and issued or sent, as the back end counts them. A list that cannot be
// read shows none; the balance line still counts them.
async function creditNotesOf(doc) {
  try {
    return await listLinkedCreditNotes({ profileId: doc.profile_id, documentId: doc.id });
  } catch {
    return [];
  }
}

// Each credit note in the table opens its own document, of the profile of
// the document it credits.
function creditNoteLink(note, profileId) {
  const link = el("a", undefined, note.number_text ?? translate("common.draftNumber"));
  link.href = formatRoute({ name: "document", id: note.id, profileId });
  return link;
}

function creditNotesTable(credits, amountText, dateStyle, profileId) {
  if (credits.length === 0) return [];
  return [
    el("h4", "card-subtitle", translate("payments.creditsHeading")),
    dataTable({
      label: translate("payments.creditsHeading"),
      rows: credits,
      columns: [
        { header: translate("payments.col.creditNote"), cell: (c) => creditNoteLink(c, profileId) },
        { header: translate("payments.col.date"), cell: (c) => styledDateText(c.issue_date, dateStyle) },
        { header: translate("payments.col.amount"), numeric: true, cell: (c) => (c.total_minor === null ? "" : amountText(c.total_minor)) },
      ],
    }),
  ];
}

// ------------------------------------------------------------ credit link

export async function renderCreditLink(container, creditNote, onLinked) {
  container.replaceChildren();
  const candidates = await listCreditCandidates({ profileId: creditNote.profile_id, currency: creditNote.currency, creditNoteId: creditNote.id });
  const card = makeCard(translate("credit.cardTitle"), translate("credit.cardDescription"));
  card.classList.add("credit-card");
  const state = el("p", "note credit-state");
  card.append(state);
  const label = (candidate) =>
    translate("credit.candidate", {
      number: candidate.number_text ?? translate("common.draftNumber"),
      party: candidate.party?.name ?? "",
    });
  function writeState(linkedId) {
    if (!linkedId) state.textContent = translate("credit.notLinked");
    else {
      const linked = candidates.find((candidate) => candidate.id === linkedId);
      state.textContent = linked ? translate("credit.credits", { document: label(linked) }) : translate("credit.gone");
    }
  }
  writeState(creditNote.original_doc_id);
  container.append(card);
  if (candidates.length === 0) {
    card.append(el("p", "note", translate("credit.none")));
    return;
  }
  // Without a link nothing is chosen: a press of the button must never
  // credit a document the user did not pick.
  const select = el("select");
  const none = el("option", undefined, translate("credit.pickNone"));
  none.value = "";
  none.selected = !candidates.some((candidate) => candidate.id === creditNote.original_doc_id);
  select.append(none);
  for (const candidate of candidates) {
    const option = el("option", undefined, label(candidate));
    option.value = candidate.id;
    option.selected = candidate.id === creditNote.original_doc_id;
    select.append(option);
  }
  const link = button(translate("credit.linkButton"));
  link.dataset.creditAction = "link";
  const outcome = el("p", "credit-outcome");
  const row = el("div", "button-row");
  row.append(link);
  card.append(field(translate("credit.pickLabel"), select), row, outcome);
  addFieldHint(link, translate("credit.linkTip"));
  function linkChosen() {
    return withBusy(link, async () => {
      if (!select.value) {
        showStatus(outcome, translate("credit.pickFirst"), "error");
        select.focus();
        return;
      }
      try {
        const answered = await linkCreditNote({ id: creditNote.id, originalId: select.value });
        writeState(answered.original_doc_id);
        showStatus(outcome, translate("credit.linked"), "ok");
        showToast(translate("credit.linkedToast"));
        onLinked?.(answered);
      } catch (error) {
        const text = translate("credit.linkFailed", { reason: creditRefusalText(error) });
        showStatus(outcome, text, "error");
        showToast(translate("credit.linkFailedToast", { status: text }), "error");
      }
    });
  }
  // The card's button answers through one listener on the card.
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-credit-action]") : null;
    if (pressed?.dataset.creditAction === "link" && card.contains(pressed) && !pressed.disabled) linkChosen();
  });
}

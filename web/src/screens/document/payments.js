// The payments panel of the document screen (the credit-note link is
// creditlink.js). The back end keeps the payments and the derived status;
// the page collects input, shows the answers and turns refusals into
// sentences.

import { nameByLabelText } from "../../core/a11y.js";
import {
  addPayment, currencyDigits, deletePayment, documentBalance, getProfile, listLinkedCreditNotes, listPayments, newId,
  parseLineAmounts,
} from "../../core/client.js";
import { reportChange } from "./docfields.js";
import { dataTable, tableActions } from "../../widgets/datatable.js";
import { westernNumberText } from "../../core/digits.js";
import { styledDateText } from "../../core/dates.js";
import { dateBox, readDateBox } from "../../widgets/datebox.js";
import {
  errorText, isRealDate, parsePaymentAmount, paymentErrorText, paymentsVisibility, todayLocal,
} from "./docrules.js";
import { moneyText } from "../../core/money.js";
import { formatRoute } from "../../core/routes.js";
import { translate } from "../../core/text.js";
import {
  addFieldHint, introTexts, makeCard, showConfirmRow, showStatus, showToast, withBusy,
} from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

export function field(labelText, input) {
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

export const place = "payments";
export const finalOnly = true;

// Draws the panel into `container` for the state's `doc`, and again for
// each document an action answers; each balance read reports the derived
// status, which the head's status line shows.
export function mount(container, service) {
  const showDerived = (balance) => reportChange(container, { derived: balance.derived_status });
  let shownDoc = null;
  const draw = (doc) => {
    shownDoc = doc;
    renderPaymentsPanel(container, doc, showDerived).catch(() => {});
    // The panel of a draft or a void document reads no balance of its own.
    documentBalance({ id: doc.id }).then(showDerived, () => {});
  };
  draw(service.state.doc);
  return {
    update(state) {
      if (state.doc !== shownDoc) draw(state.doc);
    },
  };
}

const renders = new WeakMap();

async function renderPaymentsPanel(container, doc, onBalance) {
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
  panel.balance = balance;
  panel.showSettled?.(balance);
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
  // Said beside the amount, so that a second payment of a settled document
  // is typed knowing it.
  const settled = el("p", "note payments-settled", translate("payments.settled"));
  settled.hidden = true;
  panel.showSettled = (balance) => {
    settled.hidden = !(balance && balance.derived_status !== "void" && balance.balance_minor <= 0);
  };
  if (panel.balance) panel.showSettled(panel.balance);
  const amountField = field(translate("payments.fieldAmount", { currency: panel.doc.currency }), amount);
  amountField.append(settled);
  const rows = [
    field(translate("payments.fieldDate"), date),
    amountField,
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
    const over = await overBalance(panel, payment.amount);
    if (over > 0) {
      askOverpayment(panel, over, () => sendPayment(panel, payment, { amount, reference }));
      return;
    }
    await sendPayment(panel, payment, { amount, reference });
  });
}

// How much of `minor` passes the balance as read now (0 when it does not,
// and when the balance cannot be read: the back end still warns).
async function overBalance(panel, minor) {
  let balance;
  try {
    balance = await documentBalance({ id: panel.doc.id });
  } catch {
    return 0;
  }
  panel.balance = balance;
  panel.showSettled?.(balance);
  if (balance.balance_minor - minor >= 0) return 0;
  return Math.min(minor, minor - balance.balance_minor);
}

// A payment beyond the balance may be real (a customer can pay twice): it
// is asked about once more, naming by how much, before it is sent.
function askOverpayment(panel, over, send) {
  const { confirmArea, note, doc } = panel;
  showStatus(note, "");
  const document = doc.number_text ?? translate("common.draftNumber");
  showConfirmRow(confirmArea, {
    text: translate("payments.overpayConfirm", { amount: panel.amountText(over), document }),
    confirmLabel: translate("payments.overpayLabel"),
    onConfirm: async () => {
      confirmArea.replaceChildren();
      confirmArea.hidden = true;
      await send();
    },
  });
}

async function sendPayment(panel, payment, { amount, reference }) {
  const { note } = panel;
  let answer;
  try {
    answer = await addPayment({ payment });
  } catch (error) {
    const reason = paymentErrorText(error);
    showStatus(note, translate("payments.notDone", { reason }), "error");
    showToast(translate("payments.addFailedToast", { reason }), "error");
    return;
  }
  amount.value = "";
  reference.value = "";
  await refresh(panel, payment.id).catch(() => {});
  const warning = answer?.warning;
  if (warning) {
    const document = warning.document ?? translate("common.draftNumber");
    const text = translate("payments.addedOver", { amount: panel.amountText(warning.over_minor), document });
    showStatus(note, text, "info", "assertive");
    showToast(text, "info", { politeness: "assertive" });
    return;
  }
  showStatus(note, translate("payments.added"), "ok", "assertive");
  showToast(translate("payments.addedToast"), "ok", { politeness: "assertive" });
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

// The document screen's rules that need no page: what its head says, which
// fields a layout asks for, dates, what a document's status allows, the sentences made from the
// back end's refusals, payment amounts, and the one queue every draft save
// goes through.

import { lineErrorMessage } from "./linerules.js";
import { isRealDate, todayLocal } from "../../core/dates.js";
import { errorText } from "../../core/rejection.js";
import { translate } from "../../core/text.js";
import { valueBoxes } from "../../core/blockfields.js";
import { printsEverything } from "../../shared/printrules.js";

// Offered here too, where the document screen has always found them.
export { errorText, isRealDate, todayLocal };

// ------------------------------------------------------------ errors

// A refused status change is of the kind "Transition", its reason in its
// detail.
export function actionErrorText(error) {
  const text = errorText(error);
  // A document an issued credit note corrects is voided after that note.
  if (error?.kind === "VoidCredited" && error.detail) {
    return translate("actions.voidCredited", { note: error.detail.credit_note ?? "", document: error.detail.document ?? "" });
  }
  if (error?.kind !== "Transition") return text;
  const reason = error.detail?.reason;
  if (reason === "payments_exist") return translate("actions.voidPayments");
  if (reason === "invalid_transition") return translate("actions.invalidTransition");
  return text;
}

// The refusals of a payment, by the back end's kind of error.
const paymentRefusals = Object.freeze({
  DocumentVoid: "payments.errVoid",
  PaymentBeforeIssue: "payments.errIssueFirst",
  NotSalesDocument: "payments.errSalesOnly",
  ImportedDuplicate: "payments.errImported",
  NotFound: "payments.errGone",
});

export function paymentErrorText(error) {
  const kind = error?.kind;
  if (Object.hasOwn(paymentRefusals, kind)) return translate(paymentRefusals[kind]);
  return errorText(error);
}

// ------------------------------------------------------------ the screen's head

export function documentHeadingText(doc) {
  return doc.number_text
    ? translate("document.headingNumbered", { number: doc.number_text })
    : translate("document.headingNew");
}

// The intro's key: a draft is written, an issued document of a sale takes
// payments, a void one keeps its number.
export function documentIntroKey(doc) {
  if (doc.status === "draft") return "intro.document-draft";
  if (doc.status === "void") return "intro.document-void";
  return doc.purpose === "sales" ? "intro.document-issued" : "intro.document-issued-nopay";
}

// The status line's key: a stored document says it is read-only here, an
// imported copy why.
export function documentStatusLineKey(doc) {
  if (doc.status === "draft") return "actions.statusLine";
  return doc.duplicate_flag ? "actions.statusLineImported" : "document.statusLine";
}

// ------------------------------------------------------------ statuses

export function allowedActions(doc) {
  const none = { pdf: false, markSent: false, markNotSent: false, voidDocument: false };
  if (!doc || doc.duplicate_flag) return none;
  switch (doc.status) {
    case "issued":
      return { pdf: true, markSent: true, markNotSent: false, voidDocument: true };
    case "sent":
      return { pdf: true, markSent: false, markNotSent: true, voidDocument: true };
    case "void":
      return { ...none, pdf: true };
    default:
      return none;
  }
}

export function paymentsVisibility(doc) {
  const none = { section: false, addForm: false, deleteRows: false };
  if (!doc || doc.duplicate_flag || doc.purpose !== "sales") return none;
  if (doc.status === "void") return { section: true, addForm: false, deleteRows: true };
  if (doc.status === "issued" || doc.status === "sent") return { section: true, addForm: true, deleteRows: true };
  return none;
}

export function showsCreditLink(doc) {
  return Boolean(doc) && doc.purpose === "credit" && doc.status !== "void" && !doc.duplicate_flag;
}

// The back end takes at most 200 characters and refuses broken UTF-8, so
// the cut counts code points and never splits a surrogate pair.
export const voidReasonLimit = 200;

export function voidReasonText(text) {
  const trimmed = String(text ?? "").trim();
  if (trimmed === "") return null;
  return Array.from(trimmed).slice(0, voidReasonLimit).join("");
}

// ------------------------------------------------------------ dates

function isoOf(date) {
  const year = String(date.getUTCFullYear()).padStart(4, "0");
  const month = String(date.getUTCMonth() + 1).padStart(2, "0");
  const day = String(date.getUTCDate()).padStart(2, "0");
  return `${year}-${month}-${day}`;
}

// The date `days` after `issueDate` on the UTC calendar, so no time zone or
// summer-time change moves it; null when the issue date is not a date.
export function dueDateFrom(issueDate, days) {
  if (!isRealDate(issueDate)) return null;
  const [year, month, day] = issueDate.split("-").map(Number);
  const count = Math.trunc(Number(days) || 0);
  return isoOf(new Date(Date.UTC(year, month - 1, day + count)));
}


// A due or valid-until date before the issue date: a slip named beside its
// box, which does not stop the save.
export function beforeIssueDate(issueDate, date) {
  return Boolean(issueDate) && Boolean(date) && date < issueDate;
}

// ------------------------------------------------------------ field plan

const tokenPattern = /\{\{\s*([A-Za-z0-9_]+)\s*\}\}/g;

function tokensOf(blocks) {
  const names = [];
  for (const block of blocks) {
    const text = block.props?.text;
    if (typeof text !== "string") continue;
    for (const match of text.matchAll(tokenPattern)) names.push(match[1]);
  }
  return names;
}

function metaLists(blocks, field) {
  return blocks.some((block) => block.kind === "meta" && Array.isArray(block.props?.fields) && block.props.fields.includes(field));
}

const currencyTokenStarts = ["currency", "total", "subtotal", "amount", "balance", "tax"];
const moneyBlocks = ["line_table", "totals", "tax_breakdown", "payment_note"];

const holds = (value) => typeof value === "string" && value.trim() !== "";

// The form's plan for `doc`. `printed` is what the document's own layout
// prints of the values typed in a box and of a signature, as
// `printed_fields` answers it (a value it leaves out is printed): a box is
// shown where its value is printed, or where the document already holds a
// value in it (kept, and said to be unprinted, never dropped out of sight).
// A letter's or certificate's validity is typed even where its layout does
// not print it, since the check screen reads it. The rest is read from
// `layout`.
/**
 * @param {*} doc
 * @param {*} layout
 * @param {boolean} [isWordingType]
 * @param {{ fields?: Record<string, boolean>, signature?: boolean }} [printed]
 */
export function documentFieldPlan(doc, layout, isWordingType = false, printed = printsEverything()) {
  const blocks = Array.isArray(layout?.blocks) ? layout.blocks.filter((block) => !block.hidden) : [];
  const tokens = tokensOf(blocks);
  const hasLines = Array.isArray(doc?.lines) && doc.lines.length > 0;
  const everything = printsEverything();
  const prints = { fields: { ...everything.fields, ...printed.fields }, signature: printed.signature ?? everything.signature };
  const typedAnyway = { valid_until: isWordingType };
  const shows = Object.fromEntries(
    valueBoxes.map(({ name }) => [name, Boolean(prints.fields[name] || typedAnyway[name] || holds(doc?.[name]))]),
  );
  const party = blocks.find((block) => block.kind === "party");
  const heading = party?.props?.labels?.heading;
  const plan = {
    partyHeading: typeof heading === "string" && heading.trim() !== "" ? heading.trim() : null,
    partyFields: null,
    prints,
    shows,
    printsSignature: prints.signature,
    referenceIsSubject: false,
    notesAreMainText: false,
    showsLines: true,
    showsCurrency: true,
  };
  if (!layout || doc?.purpose !== "other") return plan;
  plan.partyFields = Array.isArray(party?.props?.fields) ? [...party.props.fields] : null;
  plan.referenceIsSubject = tokens.includes("reference") && !metaLists(blocks, "reference");
  plan.notesAreMainText = blocks.some((block) => block.kind === "notes" && block.props?.labels?.heading === "");
  plan.showsLines = blocks.some((block) => block.kind === "line_table") || hasLines;
  plan.showsCurrency =
    blocks.some((block) => moneyBlocks.includes(block.kind)) ||
    tokens.some((name) => currencyTokenStarts.some((start) => name.startsWith(start))) ||
    hasLines;
  return plan;
}

// ------------------------------------------------------------ the draft

const trimmedOrAbsent = (value) => {
  const text = String(value ?? "").trim();
  return text === "" ? undefined : text;
};

// The fields of the form, read as they stand. `fields` holds the texts,
// those of the values typed in a box in `fields.boxes` by the value's name;
// a field the form does not show is undefined and keeps the stored value.
export function draftFromFields(doc, fields, lines, layout) {
  const currency = String(fields.currency ?? "").trim().toUpperCase() || doc.currency;
  const next = { ...doc };
  next.party = { name: String(fields.name ?? "").trim() };
  for (const key of ["address", "email", "phone", "tax_id"]) {
    const value = trimmedOrAbsent(fields[key]);
    if (value !== undefined) next.party[key] = value;
  }
  const issue = String(fields.issueDate ?? "").trim();
  next.issue_date = issue === "" ? doc.issue_date : issue;
  for (const { name } of valueBoxes) {
    const typed = fields.boxes?.[name];
    if (typed !== undefined) setOptional(next, name, trimmedOrAbsent(typed));
  }
  if (fields.signerId !== undefined) setOptional(next, "signer_id", trimmedOrAbsent(fields.signerId));
  setOptional(next, "notes", trimmedOrAbsent(fields.notes));
  next.currency = currency;
  next.lines = lines;
  if (layout !== undefined) next.layout = layout;
  return next;
}

function setOptional(record, key, value) {
  if (value === undefined) delete record[key];
  else record[key] = value;
}

export function currencyOf(fieldText, doc) {
  return String(fieldText ?? "").trim().toUpperCase() || doc.currency;
}

// ------------------------------------------------------------ save refusals

// The refusals a draft's save can meet, by the back end's kind of error,
// as sentences in the user's language (an unknown currency names the code
// its detail carries). Anything else, whatever its words, follows a
// translated lead.
export const draftRefusals = Object.freeze({
  NotDraft: "refusal.notDraft",
  ImportedDuplicate: "refusal.imported",
  Overflow: "refusal.overflow",
  NoSuchCurrency: "refusal.unknownCurrency",
});

// The fields a save refused for its lines' amounts names, each as the line
// parser says it; none for any other failure.
export function lineAmountErrors(error) {
  return error?.kind === "LineAmounts" && Array.isArray(error.detail?.errors) ? error.detail.errors : [];
}

export function draftRefusalText(error) {
  if (error?.kind === "LineAmounts") return lineErrorMessage(lineAmountErrors(error));
  const kind = error?.kind;
  if (Object.hasOwn(draftRefusals, kind ?? "")) {
    return translate(draftRefusals[kind], { code: String(error.detail?.code ?? "") });
  }
  return translate("refusal.other", { reason: errorText(error) });
}

// ------------------------------------------------------------ payments

const priceScale = 10000;

// The line parser's reasons for the amount, by their code.
const paymentReasons = Object.freeze({
  not_a_number: "payments.amountNotNumber",
  negative: "payments.amountNegative",
  too_large: "payments.amountTooLarge",
});

export function parsePaymentAmount(answer, digits) {
  const count = digits;
  const places = () => ({ error: translate("payments.tooManyPlaces", { count }) });
  const error = (answer?.errors ?? []).find((entry) => entry.field === "unit_price");
  if (error) {
    if (error.reason === "too_many_places") return places();
    // The back end's reason in the interface language; one this page does
    // not know is shown as it came.
    if (Object.hasOwn(paymentReasons, error.reason ?? "")) return { error: translate(paymentReasons[error.reason]) };
    return { error: translate("payments.amountError", { message: error.message }) };
  }
  const line = answer?.lines?.[0];
  if (!line) return { error: translate("payments.amountRequired") };
  const price = Number(line.unit_price);
  if (!Number.isInteger(price) || price % priceScale !== 0) return places();
  const minor = price / priceScale;
  if (minor <= 0) return { error: translate("payments.amountPositive") };
  return { minor };
}

// ------------------------------------------------------------ saving

// Draft saves, one at a time and in the order asked. While one is in
// flight at most one more waits; it collects the draft only when its turn
// comes, so it sends the latest state, and every caller asking meanwhile
// shares its answer. `close` drops the waiting save, lets the one in flight
// finish, and refuses every later one: nothing is saved after a delete.
export function createSaveQueue(save) {
  let inFlight = null;
  let waiting = null;
  let closed = false;

  function start() {
    const run = Promise.resolve()
      .then(() => save())
      .then(
        (answer) => answer,
        () => false,
      );
    inFlight = run;
    run.then(() => {
      if (inFlight === run) inFlight = null;
    });
    return run;
  }

  function request() {
    if (closed) return Promise.resolve(false);
    if (waiting) return waiting.promise;
    if (!inFlight) return start();
    /** @type {(saved: boolean) => void} */
    let resolve;
    const promise = new Promise((done) => (resolve = done));
    const entry = { promise, resolve };
    waiting = entry;
    inFlight.then(() => {
      if (waiting !== entry) return;
      waiting = null;
      if (closed) entry.resolve(false);
      else start().then(entry.resolve);
    });
    return promise;
  }

  // Resolves once nothing is in flight or waiting.
  async function idle() {
    while (inFlight || waiting) await (waiting ? waiting.promise : inFlight);
  }

  async function close() {
    closed = true;
    if (waiting) {
      waiting.resolve(false);
      waiting = null;
    }
    if (inFlight) await inFlight;
  }

  return { request, idle, close, isClosed: () => closed, busy: () => Boolean(inFlight || waiting) };
}

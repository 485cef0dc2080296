// The two report cards at the top of the records screen: the range summary
// (shown here, or saved as CSV or PDF) and the register of issued numbers.
// Every file saved is then shown in the file manager, and the card says
// where it went.

import { markInvalid, nameByLabelText, withdrawAndFocus } from "../../core/a11y.js";
import { withShortcut } from "../../app/appcommands.js";
import {
  currencyDigits, getProfile, listTypes, rangeSummary, rangeSummaryCsv, rangeSummaryPdf, registerPdf, revealPdf,
} from "../../core/client.js";
import { dateBox, readDateBox, restyleDateBox } from "../../widgets/datebox.js";
import { firstOfMonthText, isoDatePattern, localDateText, styledDateText } from "../../core/dates.js";
import { moneyText } from "../../core/money.js";
import { translate } from "../../core/text.js";
import { checkDateRange, makeCard, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el, withWholeDates } from "../../core/dom.js";

// An amount keeps its own order (a minus sign before the code) inside a
// right-to-left page.
export function isolated(text) {
  return el("bdi", undefined, text);
}

// The message of a bad range, or null for a good one.
export function dateRangeProblem(from, to) {
  if (!isoDatePattern.test(from ?? "") || !isoDatePattern.test(to ?? "")) return translate("summary.chooseDates");
  if (from > to) return translate("summary.datesSwapped");
  return null;
}

function dateField(labelText, value) {
  const label = el("label", "field");
  const input = dateBox(value);
  const text = el("span", undefined, labelText);
  label.append(text, input);
  nameByLabelText(input, text);
  return { label, input };
}

// The range's two boxes start as "YYYY-MM-DD" and take the profile's date
// style once it is read; `style()` is that style, or none until then.
function dateRow(today, profileId) {
  const row = el("div", "button-row summary-dates");
  const from = dateField(translate("summary.from"), firstOfMonthText(today));
  const to = dateField(translate("summary.to"), localDateText(today));
  row.append(from.label, to.label);
  let style;
  getProfile({ id: profileId }).then(
    (profile) => {
      style = profile?.date_style;
      for (const box of [from.input, to.input]) restyleDateBox(box, style);
    },
    () => {},
  );
  // A text that names no date counts as no date: the card asks for both.
  const dateOf = (box) => {
    const read = readDateBox(box);
    return read.bad ? "" : read.iso;
  };
  return { row, from: from.input, to: to.input, fromDate: () => dateOf(from.input), toDate: () => dateOf(to.input), style: () => style };
}

// Digits learned once per card; a failed or empty answer is asked again
// next time and counts as 2 meanwhile.
function digitsBook() {
  const known = new Map();
  return {
    async learn(codes) {
      for (const code of codes) {
        if (known.has(code)) continue;
        try {
          const digits = await currencyDigits({ code });
          if (typeof digits === "number") known.set(code, digits);
        } catch {
          // Two digits stand in until an answer comes.
        }
      }
    },
    of: (code) => known.get(code) ?? 2,
  };
}

export function summaryResult(summary, digitsOf, dateStyle) {
  const parts = [];
  const currencies = summary.currencies ?? [];
  const orders = summary.purchase_orders ?? [];
  const range = { from: styledDateText(summary.from, dateStyle), to: styledDateText(summary.to, dateStyle) };
  const empty = currencies.length === 0 && orders.length === 0;
  parts.push(withWholeDates(el("p", "summary-headline"), translate(empty ? "summary.headlineNone" : "summary.headline", range)));
  if (currencies.length > 0) {
    const wrap = el("div", "table-wrap");
    const table = el("table", "data-table summary-table");
    const head = el("tr");
    ["colCurrency", "colIssued", "colNet", "colTax", "colGross", "colCredit"].forEach((key, at) => {
      const th = el("th", at === 0 ? undefined : "num", translate(`summary.${key}`));
      th.scope = "col";
      head.append(th);
    });
    const thead = el("thead");
    thead.append(head);
    const body = el("tbody");
    for (const row of currencies) {
      const digits = digitsOf(row.code);
      const tr = el("tr");
      tr.append(el("td", undefined, row.code), el("td", "num", String(row.count_issued)));
      for (const amount of [row.net, row.tax, row.gross, row.credit]) {
        const td = el("td", "num");
        td.append(isolated(moneyText(amount, digits, row.code)));
        tr.append(td);
      }
      body.append(tr);
    }
    table.append(thead, body);
    wrap.append(table);
    parts.push(wrap);
  }
  if (orders.length > 0) {
    parts.push(el("p", "note", translate("summary.poNote")));
    const list = el("ul", "summary-orders");
    for (const order of orders) {
      list.append(withWholeDates(el("li"), translate("summary.poRow", {
        number: order.number_text ?? translate("summary.noNumber"),
        party: order.party_name,
        date: styledDateText(order.issue_date, dateStyle),
        gross: moneyText(order.gross, digitsOf(order.currency), order.currency),
      })));
    }
    parts.push(list);
  }
  return parts;
}

export function summaryCard(profileId, today = new Date()) {
  const card = makeCard(translate("summary.title"), translate("summary.description"));
  card.classList.add("summary-card");
  const dates = dateRow(today, profileId);
  const buttons = el("div", "button-row");
  const show = button(translate("summary.show"), "primary");
  const csv = button(translate("summary.csv"));
  const pdf = button(translate("summary.pdf"));
  buttons.append(show, csv, pdf);
  const status = el("p");
  const result = el("div", "summary-result");
  card.append(dates.row, buttons, el("p", "note", translate("summary.hint")), status, result);
  const digits = digitsBook();

  function run(target, action) {
    return withBusy(target, async () => {
      const from = dates.fromDate();
      const to = dates.toDate();
      const problem = dateRangeProblem(from, to);
      if (problem) {
        showStatus(status, problem, "error");
        return;
      }
      try {
        await action(from, to);
      } catch (error) {
        showStatus(status, translate("summary.failed", { error: String(error) }), "error");
      }
    });
  }

  show.addEventListener("click", () => run(show, async (from, to) => {
    const summary = await rangeSummary({ profileId, from, to });
    const codes = [
      ...(summary.currencies ?? []).map((row) => row.code),
      ...(summary.purchase_orders ?? []).map((row) => row.currency),
    ];
    await digits.learn([...new Set(codes)]);
    result.replaceChildren(...summaryResult(summary, digits.of, dates.style()));
    const nothing = (summary.currencies ?? []).length === 0;
    showStatus(status, translate(nothing ? "summary.nothingInRange" : "summary.shown"), "ok");
  }));

  // A file that was saved but could not be shown in its folder is still
  // saved: say where it is, rather than call it a failure the user would
  // retry into a second copy.
  async function saveThenReveal(save, savedKey, toastKey, from, to) {
    const path = await save({ profileId, from, to });
    let shown = path;
    try {
      shown = await revealPdf({ path });
    } catch {
      shown = path;
    }
    showStatus(status, translate(savedKey, { path: shown }), "ok");
    showToast(translate(toastKey));
  }
  csv.addEventListener("click", () => run(csv, (from, to) =>
    saveThenReveal(rangeSummaryCsv, "summary.csvSaved", "summary.csvToast", from, to)));
  pdf.addEventListener("click", () => run(pdf, (from, to) =>
    saveThenReveal(rangeSummaryPdf, "summary.pdfSaved", "summary.pdfToast", from, to)));

  return card;
}

export function registerCard(profileId, today = new Date()) {
  const card = makeCard(translate("register.title"), translate("register.description"));
  card.classList.add("register-card");
  const dates = dateRow(today, profileId);
  const typeLabel = el("label", "field");
  const typeSelect = el("select");
  typeSelect.title = translate("register.typeTip");
  const allTypes = () => {
    const option = el("option", undefined, translate("register.allTypes"));
    option.value = "";
    return option;
  };
  typeSelect.append(allTypes());
  typeLabel.append(el("span", undefined, translate("register.type")), typeSelect);
  dates.row.append(typeLabel);
  const buttons = el("div", "button-row");
  const print = button(translate("register.print"), "primary");
  print.title = withShortcut(translate("register.hint"), "register");
  buttons.append(print);
  const status = el("p");
  card.append(dates.row, buttons, el("p", "note", translate("register.hint")), status);

  listTypes({ profileId, includeArchived: true }).then(
    (types) => {
      const options = (types ?? []).map((type) => {
        const option = el("option", undefined, type.name);
        option.value = type.id;
        return option;
      });
      typeSelect.replaceChildren(allTypes(), ...options);
      typeSelect.value = "";
    },
    () => {
      typeSelect.replaceChildren(allTypes());
      showStatus(status, translate("register.typesFailed"), "error");
    },
  );

  async function printRegister() {
    const from = dates.fromDate();
    const to = dates.toDate();
    const marks = checkDateRange(from, to);
    markInvalid(dates.from, status, marks.from);
    markInvalid(dates.to, status, marks.to);
    const problem = dateRangeProblem(from, to);
    if (problem) {
      showStatus(status, problem, "error");
      withdrawAndFocus(marks.from || !marks.to ? dates.from : dates.to);
      return;
    }
    let saved;
    try {
      saved = await registerPdf({ profileId, from, to, typeId: typeSelect.value === "" ? null : typeSelect.value });
    } catch (error) {
      showStatus(status, translate("register.failed", { error: String(error) }), "error");
      return;
    }
    let shown;
    try {
      shown = await revealPdf({ path: saved.path });
    } catch (error) {
      showStatus(status, translate("register.savedButNotShown", { path: saved.path, error: String(error) }), "ok");
      showToast(translate("register.toast"));
      return;
    }
    const text = saved.issued === 0
      ? translate("register.savedEmpty", { path: shown })
      : translate("register.saved", { path: shown, count: saved.issued, voided: saved.voided, gaps: saved.gaps });
    showStatus(status, text, "ok");
    showToast(translate("register.toast"));
  }
  print.addEventListener("click", () => withBusy(print, printRegister));

  return {
    element: card,
    bringForward() {
      card.scrollIntoView({ block: "start" });
      dates.from.focus();
      showStatus(status, translate("register.commandShown"), "info");
      showToast(translate("register.commandShown"), "info");
    },
  };
}

// Draws one page holding every widget and takes its picture in English and
// Arabic, light and dark, for a person to look at after a change of style.
//
//   node web/test/gallery.mjs OUT_DIR

import { photograph, settled } from "./harness/gallery.js";

function drawGallery() {
  const { widgets, a11y, text } = window.__page;
  const t = text.translate;
  const el = (tag, className, content) => {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (content !== undefined) e.textContent = content;
    return e;
  };
  let view = document.getElementById("view");
  if (view) view.replaceChildren();
  else {
    view = el("div");
    view.id = "view";
    document.getElementById("content").append(view);
  }
  view.append(el("h2", undefined, t("leave.dialogLabel")), widgets.makeScreenIntro(t("guide.noPartyMatch", { text: "Acme", profile: "Studio" })));

  const slot = widgets.createAutosaveSlot(t("builtin.applied"));
  view.append(slot.element);

  const card = widgets.makeCard(t("a11y.preview.label"), t("leave.body"));
  const field = el("label", "field");
  const input = el("input");
  input.value = "INV-0007";
  field.append(el("span", undefined, t("a11y.line.description", { n: 1 })), input);
  card.append(field);
  widgets.addFieldHint(input, t("formactions.discardTip"));
  const check = el("input");
  card.append(widgets.makeCheckField(t("status.sent"), check));
  const toggle = el("input");
  toggle.type = "checkbox";
  toggle.className = "toggle";
  toggle.checked = true;
  const toggleField = widgets.makeCheckField(t("status.paid"), toggle);
  toggle.className = "toggle";
  card.append(toggleField);
  const buttons = el("div", "button-row");
  const primary = el("button", "primary", t("leave.save"));
  const plain = el("button", undefined, t("common.cancel"));
  const disabled = el("button", undefined, t("formactions.discard"));
  disabled.disabled = true;
  const busy = el("button", "is-busy", t("leave.stay"));
  buttons.append(primary, plain, disabled, busy);
  card.append(buttons);
  const chips = el("div", "button-row");
  for (const [code, on] of [["draft", true], ["issued", false], ["paid", false]]) {
    const chip = el("button", on ? "filter-chip is-on" : "filter-chip", widgets.statusName(code));
    chips.append(chip);
  }
  card.append(chips);
  view.append(card);

  const statusCard = widgets.makeCard(t("a11y.records.statusFilter"));
  for (const [message, kind] of [[t("common.saved"), "ok"], ["Could not save: the disk is full.", "error"], [t("builtin.applied") + "…", "info"]]) {
    const p = el("p");
    widgets.setStatusQuietly(p, message, kind);
    statusCard.append(p);
  }
  const pills = el("p");
  for (const code of widgets.statusCodes) {
    pills.append(el("span", `status-pill pill-${code}`, widgets.statusName(code)), " ");
  }
  statusCard.append(pills);
  const line = el("p", "status-line");
  widgets.renderStatusLine(line, `INV-0007. ${t("actions.statusLine", { status: widgets.statusName("part_paid") })} 120.00 EUR`, "part_paid");
  statusCard.append(line);
  view.append(statusCard);

  const formCard = widgets.makeCard(t("a11y.signer.name", { signer: "Rana" }));
  const form = el("form");
  const name = el("input");
  form.append(name);
  const actions = widgets.createFormActions({
    saveLabel: t("leave.save"), saveHint: "", thing: "x", watch: form, save: async () => true, discard: async () => {},
  });
  form.prepend(actions.top);
  formCard.append(form);
  const confirmBox = el("div");
  formCard.append(confirmBox);
  widgets.showConfirmRow(confirmBox, { text: t("formactions.discardQuestion"), confirmLabel: t("formactions.discardYes"), onConfirm: async () => {} });
  view.append(formCard);

  const wrap = el("div", "table-wrap");
  const table = el("table", "data-table");
  const head = el("tr");
  for (const h of ["#", t("a11y.line.description", { n: 1 }), t("a11y.preview.label")]) head.append(el("th", undefined, h));
  table.append(el("thead"), el("tbody"));
  table.tHead.append(head);
  for (let i = 1; i <= 3; i += 1) {
    const row = el("tr", i === 2 ? "row-link just-saved" : "row-link");
    row.append(el("td", undefined, `INV-000${i}`), el("td", undefined, "Acme"), el("td", "num", `${i}20.00`));
    table.tBodies[0].append(row);
  }
  wrap.append(table);
  view.append(wrap);

  widgets.showToast(t("common.saved"));
  widgets.showToast("Could not save: the disk is full.", "error");
  widgets.showToast(t("builtin.applied") + "…", "info");
  a11y.announce("gallery");
}

await photograph({
  script: import.meta.url, schemes: ["light", "dark"], shots: [false, true],
  async take({ harness, shot: withDialog, lang, colorScheme, file }) {
    const { tab, context } = await harness.newPage({
      colorScheme, viewport: { width: 1100, height: 1500 }, setup: { answer: { system_locale: lang } },
    });
    await tab.evaluate(drawGallery);
    if (withDialog) await tab.evaluate(() => { window.__page.widgets.askLeave("Acme"); });
    await settled(tab);
    await tab.screenshot({ path: file(`gallery-${lang}-${colorScheme}${withDialog ? "-dialog" : ""}`), fullPage: true });
    await context.close();
  },
});

// Switching the language a type prints its labels in: what the switch would
// change, which of those changes replace something the user typed, and the
// card of the type screen that asks before replacing those.

import { labelSet } from "../../core/client.js";
import { currentLanguage, languageTable, nativeLanguageName, translate } from "../../core/text.js";
import { labelLanguages, layoutDirection, layoutLabelLanguage, naturalDirection } from "../../shared/secondlang.js";
import { addFieldHint, makeCard, showStatus, withBusy } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";
import { writtenInArabicScript } from "../../core/languages.js";

// purchase_order, letter and certificate name their party differently.
export function specialHeadings(set) {
  const out = { ...(set?.party_heading_overrides ?? {}) };
  if (!Object.hasOwn(out, "purchase_order") && set?.party_heading_purchase_order !== undefined) {
    out.purchase_order = set.party_heading_purchase_order;
  }
  return out;
}

function specialKindOf(set, heading) {
  if (typeof heading !== "string" || heading === "") return undefined;
  return Object.entries(specialHeadings(set)).find(([, text]) => text === heading)?.[0];
}

const squeeze = (text) => String(text ?? "").toLowerCase().replace(/\s+/gu, "");

export function planLabelLanguageChange(type, prev, next) {
  const layout = type.layout ?? {};
  const safe = [];
  const conflicts = [];
  const nextLang = next?.lang ?? "en";
  for (const block of layout.blocks ?? []) {
    const keys = next?.labels?.[block.kind];
    if (!keys) continue;
    const labels = block.props?.labels ?? {};
    for (const key of Object.keys(keys)) {
      const present = Object.hasOwn(labels, key);
      const current = present ? labels[key] : undefined;
      let prevDefault = prev?.labels?.[block.kind]?.[key];
      let nextDefault = keys[key];
      let special = false;
      if (block.kind === "party" && key === "heading") {
        const kind = specialKindOf(prev, current);
        const nextSpecial = kind ? specialHeadings(next)[kind] : undefined;
        if (nextSpecial !== undefined) {
          special = true;
          prevDefault = specialHeadings(prev)[kind];
          nextDefault = nextSpecial;
        }
      }
      let verdict;
      if (present && current === "") verdict = "keep";
      else if (!present) verdict = "safe";
      else if (current === nextDefault) verdict = "keep";
      else if (current === prevDefault) verdict = "safe";
      else verdict = "conflict";
      if (verdict === "keep") continue;
      if (!(present || nextLang !== "en" || special)) continue;
      const change = { target: "label", blockId: block.id, blockKind: block.kind, key, from: present ? current : "", to: nextDefault ?? "" };
      (verdict === "safe" ? safe : conflicts).push(change);
    }
  }
  const footer = layout.footer?.text ?? "";
  if (next?.footer !== undefined && footer !== next.footer) {
    const change = { target: "footer", from: footer, to: next.footer };
    (footer === prev?.footer ? safe : conflicts).push(change);
  }
  const kind = Object.keys(prev?.types ?? {}).find((k) => squeeze(prev.types[k]) === squeeze(type.name));
  const nextName = kind ? next?.types?.[kind] : undefined;
  if (nextName !== undefined && squeeze(nextName) !== squeeze(type.name)) safe.push({ target: "name", from: type.name, to: nextName });
  const prevLang = prev?.lang ?? "en";
  if (prevLang !== nextLang) {
    const dir = layoutDirection(layout);
    const wanted = naturalDirection(nextLang);
    if (dir !== wanted) {
      const change = { target: "dir", from: dir, to: wanted };
      (dir === naturalDirection(prevLang) ? safe : conflicts).push(change);
    }
  }
  return { prevLang, nextLang, safe, conflicts };
}

export function applyLabelLanguageChange(type, accepted, nextLang, next) {
  const layout = type.layout ?? {};
  let name = type.name;
  let footer = layout.footer;
  let dir = layout.dir;
  const byBlock = new Map();
  for (const change of accepted) {
    if (change.target === "name") name = change.to;
    else if (change.target === "footer") footer = { ...(footer ?? {}), text: change.to };
    else if (change.target === "dir") dir = change.to;
    else if (change.target === "label") {
      if (!byBlock.has(change.blockId)) byBlock.set(change.blockId, []);
      byBlock.get(change.blockId).push(change);
    }
  }
  const specials = Object.values(specialHeadings(next));
  const blocks = (layout.blocks ?? []).map((block) => {
    const changes = byBlock.get(block.id);
    if (!changes) return block;
    const labels = { ...(block.props?.labels ?? {}) };
    for (const change of changes) {
      const keepSpecial = block.kind === "party" && change.key === "heading" && specials.includes(change.to);
      if (next?.lang === "en" && !keepSpecial) delete labels[change.key];
      else labels[change.key] = change.to;
    }
    const props = { ...(block.props ?? {}) };
    if (Object.keys(labels).length) props.labels = labels;
    else delete props.labels;
    let h = block.h;
    const certificate = specialHeadings(next).certificate;
    // A certificate's party line in the Arabic script needs room for its
    // taller glyphs, as the built-in layouts give it.
    const intoArabicScript = writtenInArabicScript(nextLang) && !writtenInArabicScript(layout.label_lang);
    if (intoArabicScript && block.kind === "party" && certificate !== undefined && labels.heading === certificate) {
      h += 20;
    }
    return { ...block, h, props };
  });
  const out = { ...layout, blocks, label_lang: nextLang };
  if (footer !== undefined) out.footer = footer;
  if (dir !== undefined) out.dir = dir;
  return { layout: out, name };
}

// ------------------------------------------------------------ the card

// The palette label of a kind and the text of a label key, in the window's
// language, else English, else as written.
function knownText(key, fallback) {
  for (const table of [languageTable(currentLanguage()), languageTable("en")]) {
    if (table && typeof table[key] === "string") return table[key];
  }
  return fallback;
}

function whereText(change) {
  if (change.target === "footer") return translate("labellang.whereFooter");
  if (change.target === "name") return translate("labellang.whereName");
  if (change.target === "dir") return translate("labellang.wherePageDirection");
  return translate("labellang.whereLabel", {
    block: knownText(`palette.label.${change.blockKind}`, change.blockKind),
    label: knownText(`inspector.labelKey.${change.key}`, change.key),
  });
}

const dirText = (dir) => translate(dir === "rtl" ? "labellang.dirRtl" : "labellang.dirLtr");

export function labelLanguageCard({ workingRecord, apply }) {
  const card = makeCard(translate("labellang.card"), translate("labellang.cardDescription"));
  card.classList.add("label-language-card");
  const select = el("select");
  for (const code of labelLanguages) select.append(new Option(nativeLanguageName(code), code));
  const label = el("label", "field");
  label.append(el("span", undefined, translate("labellang.fieldLabel")), select);
  const fill = el("button", undefined, translate("labellang.apply"));
  fill.type = "button";
  fill.title = translate("labellang.applyTip");
  fill.disabled = true;
  const row = el("div", "button-row");
  row.append(fill);
  const note = el("p", "note");
  const status = el("p", "label-language-status");
  const panel = el("div", "confirm-row label-conflicts");
  panel.hidden = true;
  card.append(label, row, note, status, panel);
  addFieldHint(select, translate("labellang.hint"));

  const refresh = () => {
    const layout = workingRecord().layout;
    const window = currentLanguage();
    select.value = labelLanguages.includes(layout?.label_lang) ? layout.label_lang : labelLanguages.includes(window) ? window : "en";
    note.textContent = translate("labellang.current", { language: nativeLanguageName(layoutLabelLanguage(layout)) });
  };

  const applyChanges = (plan, nextSet, accepted, kept) => {
    const language = nativeLanguageName(plan.nextLang);
    const made = applyLabelLanguageChange(workingRecord(), accepted, plan.nextLang, nextSet);
    const message = kept === 0
      ? translate("labellang.applied", { language })
      : translate("labellang.appliedKept", { language, count: kept });
    panel.hidden = true;
    apply(made.layout, made.name, message);
    showStatus(status, message, "ok");
    note.textContent = translate("labellang.current", { language });
  };

  const showConflicts = (plan, nextSet) => {
    const language = nativeLanguageName(plan.nextLang);
    const list = el("ul");
    for (const change of plan.conflicts) {
      const shown = (value) => (change.target === "dir" ? dirText(value) : value);
      list.append(el("li", undefined, translate("labellang.conflictRow", {
        where: whereText(change), from: shown(change.from), to: shown(change.to), language,
      })));
    }
    const replace = el("button", "primary", translate("labellang.replace", { language }));
    const keep = el("button", undefined, translate("labellang.keep"));
    const cancel = el("button", undefined, translate("common.cancel"));
    for (const b of [replace, keep, cancel]) b.type = "button";
    replace.addEventListener("click", () => applyChanges(plan, nextSet, [...plan.safe, ...plan.conflicts], 0));
    keep.addEventListener("click", () => applyChanges(plan, nextSet, plan.safe, plan.conflicts.length));
    cancel.addEventListener("click", () => {
      panel.hidden = true;
    });
    const buttons = el("div", "button-row");
    buttons.append(replace, keep, cancel);
    panel.replaceChildren(
      el("p", undefined, translate("labellang.conflictQuestion", { count: plan.conflicts.length, language })),
      list,
      buttons,
    );
    panel.hidden = false;
    replace.focus();
  };

  fill.addEventListener("click", () =>
    withBusy(fill, async () => {
      panel.hidden = true;
      const record = workingRecord();
      const from = layoutLabelLanguage(record.layout);
      const to = select.value;
      try {
        const [prevSet, nextSet] = await Promise.all([labelSet({ lang: from }), labelSet({ lang: to })]);
        const plan = planLabelLanguageChange(record, prevSet, nextSet);
        if (!plan.safe.length && !plan.conflicts.length && from === to) {
          showStatus(status, translate("labellang.nothingToChange", { language: nativeLanguageName(to) }), "info");
        } else if (plan.conflicts.length) {
          showConflicts(plan, nextSet);
        } else {
          applyChanges(plan, nextSet, plan.safe, 0);
        }
      } catch (error) {
        showStatus(status, translate("labellang.failed", { error: String(error) }), "error");
      }
    }),
  );
  refresh();
  return { card, refresh, enable: () => { fill.disabled = false; } };
}

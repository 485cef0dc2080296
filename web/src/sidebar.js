// The main menu beside the view: the new-document button, the two sections
// of screen links, and the user's quick links; with the choice dialog that
// the new-document chooser and "Add a quick link" share.

import { arrowKeys, ensureId } from "./a11y.js";
import { withShortcut } from "./appcommands.js";
import { getUiSetting, listTypes, setUiSetting } from "./client.js";
import { builtinKindOfName, defaultInvoiceType } from "./kinds.js";
import {
  parseQuickLinks, quickLimit, quickLinkLabel, quickLinksText, quickScreens, sameQuickLink, typeForQuickLink,
} from "./quicklinks.js";
import { routeSection } from "./routes.js";
import { translate } from "./text.js";
import { openDialog, showToast } from "./widgets.js";
import { el } from "./dom.js";

// ------------------------------------------------------------ choice dialog

export function choiceDialog({ title, body, groups = [], extra }) {
  const list = el("div", "choice-list");
  const picked = { value: undefined };
  let finish;
  // Each group is a listbox: the arrow keys move through the options of all
  // groups, and Tab goes on to the dialog's buttons.
  const options = [];
  for (const group of groups) {
    const box = el("div", "choice-group");
    box.setAttribute("role", "listbox");
    if (group.heading) {
      const heading = el("h4", "choice-heading", group.heading);
      list.append(heading);
      box.setAttribute("aria-labelledby", ensureId(heading, "choice-heading"));
    } else box.setAttribute("aria-label", title);
    list.append(box);
    for (const option of group.options) {
      const b = el("button", "choice-option");
      b.type = "button";
      b.setAttribute("role", "option");
      b.setAttribute("aria-selected", "false");
      b.tabIndex = options.length === 0 ? 0 : -1;
      options.push(b);
      const name = el("span", "choice-name", option.label);
      b.append(name);
      // Named by its own content, the name and then the hint: a name that
      // left out visible words would fail speech input, which says what it
      // sees.
      if (option.hint) b.append(el("span", "choice-hint", option.hint));
      b.addEventListener("click", () => {
        picked.value = option.value;
        finish?.();
      });
      box.append(b);
    }
  }
  arrowKeys(list, () => options);
  const buttons = [];
  if (extra) buttons.push({ value: "extra", label: extra.label, primary: true });
  buttons.push({ value: "cancel", label: translate("common.cancel") });
  const answer = openDialog({
    title,
    body,
    buttons,
    cancelValue: "cancel",
    className: "choice-modal",
    content: list,
    focus: extra ? "extra" : "cancel",
    onOpen: (dialog, close) => {
      finish = () => close("option");
      list.querySelector("button")?.focus();
      // The dialog focused its last button first, which scrolls a long list
      // to its end; the title and the first choices belong in view.
      dialog.scrollTop = 0;
    },
  });
  return answer.then((value) => {
    if (value === "option") return picked.value;
    if (value === "extra") return extra.value;
    return undefined;
  });
}

// ------------------------------------------------------------ chooser

const purposeHints = {
  sales: "shell.hint.sales", estimate: "shell.hint.estimate", credit: "shell.hint.credit",
  purchase: "shell.hint.purchase", other: "shell.hint.other",
};
const kindHints = {
  delivery_note: "shell.hint.deliveryNote", payment_receipt: "shell.hint.paymentReceipt",
  letter: "shell.hint.letter", certificate: "shell.hint.certificate",
};

export function typeHint(type) {
  const kind = builtinKindOfName(type.name);
  if (kind && kindHints[kind]) return translate(kindHints[kind]);
  return translate(purposeHints[type.purpose] ?? "shell.hint.other");
}

async function typesOrNone(profileId) {
  if (!profileId) return [];
  try {
    return await listTypes(profileId, false);
  } catch {
    return [];
  }
}

// ------------------------------------------------------------ sidebar

const workspaceLinks = [
  ["home", "nav.home", "#/"],
  ["records", "nav.records", "#/records"],
  ["check", "nav.check", "#/check"],
  ["parties", "nav.parties", "#/"],
  ["catalog", "nav.catalog", "#/"],
  ["types", "nav.types", "#/types"],
];
const setupLinks = [
  ["profiles", "nav.profiles", "#/profiles"],
  ["settings", "nav.settings", "#/settings"],
];

// `activeProfileId` answers the active profile's id (or none) each time it
// is asked; `navigate` takes a route.
export function createSidebar({ activeProfileId, navigate }) {
  const element = el("nav", "sidebar");
  element.setAttribute("aria-label", translate("nav.main"));
  const links = new Map();
  let quickLinks = parseQuickLinks(undefined);
  // Until a profile exists no document can be made, so links to new
  // documents wait for one.
  let withoutProfile = false;

  async function goToScreen(screen) {
    if (screen === "parties" || screen === "catalog") {
      const profileId = await activeProfileId();
      navigate(profileId ? { name: screen, profileId } : { name: "profiles" });
    } else {
      navigate({ name: screen });
    }
  }

  async function newDocument() {
    const profileId = await activeProfileId();
    let types = [];
    if (profileId) {
      try {
        types = await listTypes(profileId, false);
      } catch (error) {
        showToast(translate("shell.typesFailed", { error }), "error");
        return;
      }
    }
    const title = translate("shell.newDocTitle");
    if (!profileId) {
      const go = await choiceDialog({
        title, body: translate("shell.createProfileFirst"),
        extra: { label: translate("shell.goToProfiles"), value: "profiles" },
      });
      if (go) navigate({ name: "profiles" });
      return;
    }
    if (types.length === 0) {
      const go = await choiceDialog({
        title, body: translate("shell.noTypes"), extra: { label: translate("shell.goToTypes"), value: "types" },
      });
      if (go) navigate({ name: "types" });
      return;
    }
    // The invoice, what a first document nearly always is, comes first and
    // holds the focus.
    const invoice = defaultInvoiceType(types);
    const ordered = [invoice, ...types.filter((type) => type !== invoice)];
    const typeId = await choiceDialog({
      title,
      body: translate("shell.newDocBody"),
      groups: [{ options: ordered.map((type) => ({ label: type.name, hint: typeHint(type), value: type.id })) }],
    });
    if (typeId) navigate({ name: "document", id: null, profileId, typeId });
  }

  const newButton = el("button", "primary sidebar-new", translate("shell.newDocument"));
  newButton.type = "button";
  newButton.title = withShortcut(translate("shell.newDocumentTip"), "new-document");
  newButton.addEventListener("click", () => newDocument());
  element.append(newButton);

  function section(headingKey, entries) {
    const box = el("div", "sidebar-section");
    box.append(el("div", "sidebar-heading", translate(headingKey)));
    for (const [key, textKey, href] of entries) {
      const link = el("a", "sidebar-item", translate(textKey));
      link.href = href;
      link.dataset.section = key;
      if (key === "check") link.title = withShortcut(translate("nav.checkTip"), "check-document");
      if (key === "parties" || key === "catalog") {
        link.addEventListener("click", (event) => {
          event.preventDefault();
          goToScreen(key);
        });
      }
      links.set(key, link);
      box.append(link);
    }
    return box;
  }
  element.append(section("nav.workspace", workspaceLinks), section("nav.setup", setupLinks));

  const quickSection = el("div", "sidebar-section quick-links");
  const headingRow = el("div", "sidebar-heading-row");
  const addButton = el("button", "quick-add", "+");
  addButton.type = "button";
  addButton.title = translate("shell.addQuickTip");
  addButton.setAttribute("aria-label", translate("shell.addQuick"));
  headingRow.append(el("div", "sidebar-heading", translate("nav.quick")), addButton);
  const quickList = el("div", "quick-list");
  quickSection.append(headingRow, quickList);
  element.append(quickSection);

  async function openQuickLink(link) {
    if (link.kind === "screen") {
      await goToScreen(link.screen);
      return;
    }
    const profileId = await activeProfileId();
    const type = typeForQuickLink(await typesOrNone(profileId), link.typeName);
    if (profileId && type) navigate({ name: "document", id: null, profileId, typeId: type.id });
    else showToast(translate("shell.quickNoType", { name: link.typeName }), "info");
  }

  async function saveQuickLinks(next) {
    quickLinks = next.slice(0, quickLimit);
    drawQuickLinks();
    try {
      await setUiSetting("quick_links", quickLinksText(quickLinks));
    } catch (error) {
      showToast(translate("shell.quickSaveFailed", { error }), "error");
    }
  }

  function removeQuickLink(link) {
    return saveQuickLinks(quickLinks.filter((other) => other !== link));
  }

  function drawQuickLinks() {
    quickList.replaceChildren();
    addButton.disabled = quickLinks.length >= quickLimit;
    const shown = quickLinks.filter((link) => link.kind !== "newdoc" || !withoutProfile);
    if (shown.length === 0) {
      quickList.append(el("p", "quick-empty", translate("shell.quickEmpty")));
      return;
    }
    for (const link of shown) {
      const label = quickLinkLabel(link);
      const item = el("div", "quick-item");
      const a = el("a", "sidebar-item", label);
      a.href = "#";
      a.title = translate("shell.quickOpenTip");
      a.addEventListener("click", (event) => {
        event.preventDefault();
        openQuickLink(link);
      });
      a.addEventListener("keydown", (event) => {
        if (event.key !== "Delete") return;
        event.preventDefault();
        removeQuickLink(link);
      });
      const remove = el("button", "quick-remove", "×");
      remove.type = "button";
      remove.title = translate("shell.quickRemoveTip", { name: label });
      remove.setAttribute("aria-label", translate("shell.quickRemove", { name: label }));
      remove.addEventListener("click", () => removeQuickLink(link));
      item.append(a, remove);
      quickList.append(item);
    }
  }

  async function addQuickLink() {
    if (quickLinks.length >= quickLimit) {
      showToast(translate("shell.quickFull"), "info");
      return;
    }
    const types = await typesOrNone(await activeProfileId());
    const fresh = (link) => !quickLinks.some((taken) => sameQuickLink(taken, link));
    const docLinks = [];
    for (const type of types) {
      const link = { kind: "newdoc", typeName: String(type.name) };
      if (link.typeName.trim() !== "" && fresh(link) && !docLinks.some((l) => sameQuickLink(l, link))) docLinks.push(link);
    }
    const screenLinks = quickScreens.map((screen) => ({ kind: "screen", screen })).filter(fresh);
    const groups = [];
    const option = (link) => ({ label: quickLinkLabel(link), value: link });
    if (docLinks.length) groups.push({ heading: translate("shell.addNewDocs"), options: docLinks.map(option) });
    if (screenLinks.length) groups.push({ heading: translate("shell.addScreens"), options: screenLinks.map(option) });
    const chosen = await choiceDialog({
      title: translate("shell.addQuickTitle"),
      body: translate(groups.length ? "shell.addQuickBody" : "shell.quickNothingToAdd"),
      groups,
    });
    if (!chosen || quickLinks.length >= quickLimit || !fresh(chosen)) return;
    await saveQuickLinks([...quickLinks, chosen]);
  }
  addButton.addEventListener("click", () => addQuickLink());

  async function refreshQuickLinks() {
    let stored;
    try {
      stored = await getUiSetting("quick_links");
    } catch {
      stored = undefined;
    }
    quickLinks = parseQuickLinks(stored ?? undefined);
    withoutProfile = !(await activeProfileId());
    drawQuickLinks();
  }
  drawQuickLinks();

  return {
    element,
    highlight(route) {
      const key = routeSection(route);
      for (const [section, link] of links) {
        const on = section === key;
        link.classList.toggle("is-selected", on);
        if (on) link.setAttribute("aria-current", "page");
        else link.removeAttribute("aria-current");
      }
    },
    setLocked(flag) {
      element.inert = Boolean(flag);
      element.classList.toggle("is-locked", Boolean(flag));
    },
    refreshQuickLinks,
    waitsForProfile: () => withoutProfile,
    newDocument,
    quickLinks: () => quickLinks,
  };
}


// The sidebar's quick links card: the user's own links to a new document of
// a type or to a screen, added from a choice of what is not there yet,
// removed by their cross or the Delete key, and stored as a setting. The
// links answer through one click and one keydown listener on the list.

import { choiceDialog } from "../widgets/choicedialog.js";
import { getUiSetting, listTypes, setUiSetting } from "../core/client.js";
import {
  parseQuickLinks, quickLimit, quickLinkLabel, quickLinksText, quickScreens, sameQuickLink, typeForQuickLink,
} from "./quicklinks.js";
import { translate } from "../core/text.js";
import { showToast } from "../widgets/widgets.js";
import { el } from "../core/dom.js";

async function typesOrNone(profileId) {
  if (!profileId) return [];
  try {
    return await listTypes({ profileId, includeArchived: false });
  } catch {
    return [];
  }
}

// The links of a new document and of the screens that `quickLinks` does
// not hold yet, as the groups of the choice dialog.
function addableGroups(types, quickLinks) {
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
  return groups;
}

// Draws the card into `element`. `ctx.activeProfileId()` answers the active
// profile's id (or none), `ctx.goToScreen(name)` opens a screen and
// `ctx.navigate(route)` a route. `refresh` reads the stored links again.
export function mountQuickLinks(element, ctx) {
  const state = { quickLinks: parseQuickLinks(undefined), withoutProfile: false };
  // The link each drawn item opens.
  const linkOf = new WeakMap();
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
      await ctx.goToScreen(link.screen);
      return;
    }
    const profileId = await ctx.activeProfileId();
    const type = typeForQuickLink(await typesOrNone(profileId), link.typeName);
    if (profileId && type) ctx.navigate({ name: "document", id: null, profileId, typeId: type.id });
    else showToast(translate("shell.quickNoType", { name: link.typeName }), "info");
  }

  async function saveQuickLinks(next) {
    state.quickLinks = next.slice(0, quickLimit);
    draw();
    try {
      await setUiSetting({ key: "quick_links", value: quickLinksText(state.quickLinks) });
    } catch (error) {
      showToast(translate("shell.quickSaveFailed", { error }), "error");
    }
  }

  const removeQuickLink = (link) => saveQuickLinks(state.quickLinks.filter((other) => other !== link));

  function draw() {
    quickList.replaceChildren();
    addButton.disabled = state.quickLinks.length >= quickLimit;
    const shown = state.quickLinks.filter((link) => link.kind !== "newdoc" || !state.withoutProfile);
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
      const remove = el("button", "quick-remove", "×");
      remove.type = "button";
      remove.title = translate("shell.quickRemoveTip", { name: label });
      remove.setAttribute("aria-label", translate("shell.quickRemove", { name: label }));
      item.append(a, remove);
      linkOf.set(item, link);
      quickList.append(item);
    }
  }

  async function addQuickLink() {
    if (state.quickLinks.length >= quickLimit) {
      showToast(translate("shell.quickFull"), "info");
      return;
    }
    const groups = addableGroups(await typesOrNone(await ctx.activeProfileId()), state.quickLinks);
    const chosen = await choiceDialog({
      title: translate("shell.addQuickTitle"),
      body: translate(groups.length ? "shell.addQuickBody" : "shell.quickNothingToAdd"),
      groups,
    });
    if (!chosen || state.quickLinks.length >= quickLimit) return;
    if (state.quickLinks.some((taken) => sameQuickLink(taken, chosen))) return;
    await saveQuickLinks([...state.quickLinks, chosen]);
  }

  const itemOf = (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const item = target?.closest(".quick-item");
    return item && linkOf.has(item) ? { target, link: linkOf.get(item) } : null;
  };
  quickList.addEventListener("click", (event) => {
    const hit = itemOf(event);
    if (!hit) return;
    if (hit.target.closest(".quick-remove")) {
      removeQuickLink(hit.link);
    } else if (hit.target.closest("a")) {
      event.preventDefault();
      openQuickLink(hit.link);
    }
  });
  quickList.addEventListener("keydown", (event) => {
    const hit = itemOf(event);
    if (!hit || event.key !== "Delete" || !hit.target.closest("a")) return;
    event.preventDefault();
    removeQuickLink(hit.link);
  });
  addButton.addEventListener("click", () => addQuickLink());
  draw();

  return {
    async refresh() {
      let stored;
      try {
        stored = await getUiSetting({ key: "quick_links" });
      } catch {
        stored = undefined;
      }
      state.quickLinks = parseQuickLinks(stored ?? undefined);
      state.withoutProfile = !(await ctx.activeProfileId());
      draw();
    },
    waitsForProfile: () => state.withoutProfile,
    quickLinks: () => state.quickLinks,
  };
}

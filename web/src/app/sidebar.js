// The main menu beside the view: the new-document button, the two sections
// of screen links, and the user's quick links (quicklinkscard.js). The
// choice dialog the new-document chooser shows is in choicedialog.js.

import { withShortcut } from "./appcommands.js";
import { choiceDialog } from "../widgets/choicedialog.js";
import { listTypes } from "../core/client.js";
import { builtinKindOfName, defaultInvoiceType } from "../core/kinds.js";
import { mountQuickLinks } from "./quicklinkscard.js";
import { routeSection } from "../core/routes.js";
import { translate } from "../core/text.js";
import { showToast } from "../widgets/widgets.js";
import { el } from "../core/dom.js";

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
        types = await listTypes({ profileId, includeArchived: false });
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
      links.set(key, link);
      box.append(link);
    }
    return box;
  }
  element.append(section("nav.workspace", workspaceLinks), section("nav.setup", setupLinks));
  // The parties and the catalog belong to the active profile, whose id the
  // link cannot hold: it is asked when the link is followed.
  element.addEventListener("click", (event) => {
    const link = event.target instanceof Element ? event.target.closest("a[data-section]") : null;
    const key = link?.dataset.section;
    if (links.get(key) !== link || (key !== "parties" && key !== "catalog")) return;
    event.preventDefault();
    goToScreen(key);
  });

  const quick = mountQuickLinks(element, { activeProfileId, goToScreen, navigate });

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
    refreshQuickLinks: () => quick.refresh(),
    // Until a profile exists no document can be made, so links to new
    // documents wait for one.
    waitsForProfile: () => quick.waitsForProfile(),
    newDocument,
    quickLinks: () => quick.quickLinks(),
  };
}


// The language menu of the page's header: a globe button that opens the
// list of interface languages, one stop for the keyboard, closed by Escape,
// Tab or a click elsewhere. Its items answer through one click listener on
// the list.

import { arrowKeys } from "../core/a11y.js";
import { chooseLanguage, languageChoice, systemLanguageTag } from "../core/language.js";
import { languageOptions, translate } from "../core/text.js";
import { el } from "../core/dom.js";

const svgNs = "http://www.w3.org/2000/svg";
export function icon(paths, viewBox = "0 0 24 24") {
  const svg = document.createElementNS(svgNs, "svg");
  svg.setAttribute("viewBox", viewBox);
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("focusable", "false");
  svg.setAttribute("fill", "none");
  svg.setAttribute("stroke", "currentColor");
  svg.setAttribute("stroke-width", "1.6");
  svg.setAttribute("stroke-linecap", "round");
  for (const d of paths) {
    const path = document.createElementNS(svgNs, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}
const globePaths = [
  "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M3 12h18", "M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9",
  "M12 3c-2.5 2.6-3.8 5.6-3.8 9s1.3 6.4 3.8 9",
];

// `reportError(error)` is told of a language choice that could not be saved.
export function languageMenu(reportError) {
  const wrap = el("div", "language-globe-wrap");
  const globe = el("button", "language-globe");
  globe.type = "button";
  globe.setAttribute("aria-haspopup", "menu");
  globe.setAttribute("aria-expanded", "false");
  globe.append(icon(globePaths));
  const list = el("ul", "language-menu");
  list.setAttribute("role", "menu");
  list.hidden = true;
  wrap.append(globe, list);
  // The language each item of the open list chooses.
  let choices = new WeakMap();

  function relabel() {
    globe.title = translate("language.globeTip");
    globe.setAttribute("aria-label", translate("language.globeTip"));
    list.setAttribute("aria-label", translate("language.menuLabel"));
  }
  relabel();

  function close(refocus) {
    if (list.hidden) return;
    list.hidden = true;
    globe.setAttribute("aria-expanded", "false");
    if (refocus) globe.focus();
  }

  function fill() {
    list.replaceChildren();
    choices = new WeakMap();
    const options = languageOptions(languageChoice(), systemLanguageTag(), (language) =>
      translate("language.followSystem", { language }));
    for (const option of options) {
      const li = el("li");
      li.setAttribute("role", "none");
      const item = el("button", undefined, option.label);
      item.type = "button";
      item.setAttribute("role", "menuitemradio");
      item.setAttribute("aria-checked", option.selected ? "true" : "false");
      item.tabIndex = -1;
      if (option.value !== "system") item.lang = option.value;
      choices.set(item, option.value);
      li.append(item);
      list.append(li);
    }
  }

  list.addEventListener("click", async (event) => {
    const item = event.target instanceof Element ? event.target.closest("button") : null;
    if (!item || !choices.has(item)) return;
    close(true);
    try {
      await chooseLanguage(choices.get(item));
    } catch (error) {
      reportError(error);
    }
  });
  globe.addEventListener("click", () => {
    if (!list.hidden) {
      close(false);
      return;
    }
    fill();
    list.hidden = false;
    globe.setAttribute("aria-expanded", "true");
    (list.querySelector('[aria-checked="true"]') ?? list.querySelector("button"))?.focus();
  });
  document.addEventListener("click", (event) => {
    if (!wrap.contains(event.target)) close(false);
  });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !list.hidden) {
      event.preventDefault();
      close(true);
    }
  });
  // A menu is one stop: the arrow keys move through it, and Tab closes it
  // and gives focus back to its button rather than leaving it open behind.
  arrowKeys(list, () => [...list.querySelectorAll("button")]);
  list.addEventListener("keydown", (event) => {
    if (event.key !== "Tab") return;
    event.preventDefault();
    close(true);
  });

  return {
    element: wrap,
    relabel,
    setInert(flag) {
      wrap.inert = flag;
      wrap.classList.toggle("is-locked", flag);
      if (flag) close(false);
    },
  };
}

// The frame every screen lives in (header, language menu, sidebar, page bar
// and the view) and the router that decides which screen fills the view.

import { announce, arrowKeys, focusScreen } from "./a11y.js";
import { appBootstrap, getProfile } from "./client.js";
import { chooseLanguage, languageChoice, onLanguageChange, systemLanguageTag } from "./language.js";
import { renderNotices } from "./notices.js";
import { RunSerializer, createHistory, formatRoute, parseRoute } from "./routes.js";
import { createSidebar } from "./sidebar.js";
import { languageOptions, translate } from "./text.js";
import { dropLeaveGuard, guardedNavigate, hasUnsavedChanges, settlePendingSaves, showToast } from "./widgets.js";
import { el } from "./dom.js";

export const versionLabel = "v1.0.0";

const svgNs = "http://www.w3.org/2000/svg";
function icon(paths, viewBox = "0 0 24 24") {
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
const arrowPaths = ["M19 12H5", "M11 6l-6 6l6 6"];

// ------------------------------------------------------------ hash guard

// Installed before any other hash-change listener: with a dirty form the
// change is stopped, the old address put back, and the leave dialog asked.
export function installHashGuard() {
  window.addEventListener("hashchange", (event) => {
    if (!hasUnsavedChanges()) return;
    event.stopImmediatePropagation();
    const wanted = location.hash;
    const old = new URL(event.oldURL).hash || "#/";
    history.replaceState(history.state, "", old);
    guardedNavigate(() => {
      location.hash = wanted;
    });
  });
}

// ------------------------------------------------------------ screens

// Each screen's module registers its drawing here: name → draw(view, context).
const screens = new Map([["licences", (view) => renderNotices(view)]]);
export function registerScreen(name, draw) {
  screens.set(name, draw);
}

// ------------------------------------------------------------ the shell

export function createShell() {
  const app = document.getElementById("app");
  const content = document.getElementById("content");
  const header = app.querySelector("header");
  const tagline = header.querySelector(".tagline");
  const versionSpan = document.getElementById("version");
  const view = el("div");
  view.id = "view";
  const pageBar = el("div", "page-bar");
  pageBar.hidden = true;
  const back = el("button", "back-button");
  back.type = "button";
  const backText = el("span");
  back.append(icon(arrowPaths), backText);
  pageBar.append(back);
  content.append(pageBar, view);

  const handOver = new Map();
  const history = createHistory();
  const serializer = new RunSerializer();
  let activeProfile = null;
  // Set when the page has just read the active profile from a bootstrap
  // answer: the next screen takes it instead of asking again.
  let activeProfileFresh = false;
  let locked = true;
  let ready = false;
  let routerStarted = false;
  let redrawWelcome = null;

  const menu = languageMenu((error) => showToast(translate("settings.saveSettingFailedToast", { error }), "error"));
  // On a narrow window the navigation folds away behind this button (the
  // sheet shows it only there), so the screen keeps the whole width.
  const menuToggle = el("button", "menu-toggle");
  menuToggle.type = "button";
  menuToggle.setAttribute("aria-expanded", "false");
  menuToggle.setAttribute("aria-controls", "sidebar");
  header.append(menuToggle, menu.element);
  function showMenu(open, refocus = false) {
    app.classList.toggle("menu-open", open);
    menuToggle.setAttribute("aria-expanded", String(open));
    if (refocus) menuToggle.focus();
  }
  menuToggle.addEventListener("click", () => {
    const open = !app.classList.contains("menu-open");
    showMenu(open);
    if (open) sidebar.element.querySelector("button, a")?.focus();
  });
  window.addEventListener("hashchange", () => showMenu(false));
  app.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || !app.classList.contains("menu-open") || !sidebar.element.contains(event.target)) return;
    event.preventDefault();
    showMenu(false, true);
  });

  async function readActiveProfile() {
    const boot = await appBootstrap();
    activeProfile = boot.active_profile_id ?? null;
    return activeProfile;
  }
  async function activeProfileId() {
    try {
      return await readActiveProfile();
    } catch {
      return null;
    }
  }

  function currentRoute() {
    return parseRoute(location.hash);
  }

  function navigate(route) {
    location.hash = formatRoute(route);
  }

  let sidebar = createSidebar({ activeProfileId, navigate });
  sidebar.element.id = "sidebar";
  sidebar.setLocked(true);
  app.insertBefore(sidebar.element, content);

  function writeLabels() {
    versionSpan.textContent = versionLabel;
    tagline.textContent = translate("app.tagline");
    backText.textContent = translate("nav.back");
    back.title = translate("nav.backTip");
    menuToggle.textContent = translate("shell.menu");
    menu.relabel();
  }
  writeLabels();

  function goBack() {
    return guardedNavigate(() => {
      location.hash = history.backTarget();
    });
  }
  back.addEventListener("click", () => goBack());

  function onKey(event) {
    if (event.key !== "ArrowLeft" || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) return;
    // Taken already: the layout editor resizes a block by Alt and the arrows.
    if (event.defaultPrevented) return;
    if (pageBar.hidden) return;
    event.preventDefault();
    goBack();
  }

  function startHistory() {
    if (routerStarted) return;
    routerStarted = true;
    history.push(formatRoute(currentRoute()));
    window.addEventListener("hashchange", () => history.push(formatRoute(currentRoute())));
    window.addEventListener("keydown", onKey);
  }

  async function showScreen(route) {
    // The screen being left may still hold typing on its autosave timer.
    await settlePendingSaves();
    dropLeaveGuard();
    const fresh = activeProfileFresh;
    activeProfileFresh = false;
    if (!fresh && ["home", "records", "settings", "types"].includes(route.name)) await readActiveProfile();
    const context = {
      route, activeProfileId: activeProfile, navigate,
      takeHandOver, onActiveProfile: (id) => { activeProfile = id; },
    };
    if (route.name === "parties" || route.name === "catalog") context.profile = await getProfile(route.profileId);
    const draw = screens.get(route.name);
    // Every route has a screen; a missing one is a wiring fault, shown as
    // the page's own failure line rather than an empty view.
    if (!draw) throw new Error(`no screen for ${route.name}`);
    await draw(view, context);
  }

  // A screen shown by a shortcut or an opened file names itself: where focus
  // lands on its heading the screen reader reads that, elsewhere (a form's
  // first field) the heading is announced.
  let nameNextScreen = false;
  function nameScreen() {
    const heading = view.querySelector("h2");
    if (heading && document.activeElement !== heading) announce(heading.textContent);
  }

  function renderRoute(route) {
    startHistory();
    pageBar.hidden = route.name === "home";
    sidebar.highlight(route);
    return serializer.run(() => showScreen(route)).then(
      (ran) => {
        if (ran) focusScreen(view, route.name);
        if (ran && nameNextScreen) nameScreen();
        if (ran) nameNextScreen = false;
        if (ran && sidebar.waitsForProfile()) sidebar.refreshQuickLinks();
        if (performance.getEntriesByName("qv-first-route").length === 0) performance.mark("qv-first-route");
        return ran;
      },
      (error) => {
        view.replaceChildren(el("p", "error", translate("main.pageFailed", { error: String(error) })));
        return true;
      },
    );
  }

  function showRouteOrRefresh(route, before) {
    return guardedNavigate(async () => {
      nameNextScreen = true;
      if (before) await before();
      if (formatRoute(route) === formatRoute(currentRoute())) await renderRoute(route);
      else navigate(route);
    });
  }

  function setHandOver(key, value) {
    handOver.set(key, value);
  }
  function takeHandOver(key) {
    const value = handOver.get(key);
    handOver.delete(key);
    return value;
  }

  let routerSubscribed = false;
  function subscribeRouter() {
    if (routerSubscribed) return;
    routerSubscribed = true;
    window.addEventListener("hashchange", () => renderRoute(currentRoute()));
  }

  function replaceSidebar() {
    const next = createSidebar({ activeProfileId, navigate });
    next.element.id = "sidebar";
    next.setLocked(locked);
    sidebar.element.replaceWith(next.element);
    sidebar = next;
    sidebar.refreshQuickLinks();
    sidebar.highlight(currentRoute());
  }

  // After the language is read again: the labels and a sidebar in it.
  function writeTexts() {
    writeLabels();
    replaceSidebar();
  }

  onLanguageChange(() => {
    writeTexts();
    if (ready) renderRoute(currentRoute());
    else redrawWelcome?.();
  });

  return {
    view,
    header,
    sidebar: () => sidebar,
    menu,
    writeTexts,
    currentRoute,
    navigate,
    renderRoute,
    showRouteOrRefresh,
    setHandOver,
    takeHandOver,
    goBack,
    history,
    activeProfileId,
    cachedActiveProfile: () => activeProfile,
    setCachedActiveProfile(id, { fresh = false } = {}) {
      activeProfile = id ?? null;
      activeProfileFresh = fresh;
    },
    setLocked(flag) {
      locked = flag;
      sidebar.setLocked(flag);
      menuToggle.disabled = flag;
      if (flag) showMenu(false);
    },
    setWelcomeRedraw(fn) {
      redrawWelcome = fn;
    },
    becomeReady() {
      ready = true;
      redrawWelcome = null;
      subscribeRouter();
    },
  };
}

// ------------------------------------------------------------ language menu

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
      item.addEventListener("click", async () => {
        close(true);
        try {
          await chooseLanguage(option.value);
        } catch (error) {
          reportError(error);
        }
      });
      li.append(item);
      list.append(li);
    }
  }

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

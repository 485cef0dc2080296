// The frame every screen lives in (header, language menu, sidebar, page bar
// and the view) and the router that decides which screen fills the view.
// The language menu is a card of its own (langmenu.js).

import { focusScreen, holdForScreen, nameScreen } from "../core/a11y.js";
import { appBootstrap, getProfile } from "../core/client.js";
import { icon, languageMenu } from "./langmenu.js";
import { onLanguageChange } from "../core/language.js";
import { RunSerializer, createHistory, formatRoute, parseRoute } from "../core/routes.js";
import { createSidebar } from "./sidebar.js";
import { translate } from "../core/text.js";
import { dropLeaveGuard, guardedNavigate, hasUnsavedChanges, settlePendingSaves, showToast } from "../widgets/widgets.js";
import { el } from "../core/dom.js";

export const versionLabel = "v1.0.0";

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

// ------------------------------------------------------------ the shell

const currentRoute = () => parseRoute(location.hash);

function navigate(route) {
  location.hash = formatRoute(route);
}

// The page's frame around #content: the view and the page bar with its
// back button, drawn once.
function drawFrame() {
  const app = document.getElementById("app");
  const content = document.getElementById("content");
  const header = app.querySelector("header");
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
  return {
    app, content, header, view, pageBar, back, backText,
    tagline: header.querySelector(".tagline"),
    versionSpan: document.getElementById("version"),
  };
}

class Shell {
  // `screens` draws each route's screen: route name → draw(view, context).
  constructor(screens) {
    this.screens = screens;
    this.frame = drawFrame();
    this.handOver = new Map();
    this.history = createHistory();
    this.serializer = new RunSerializer();
    this.activeProfile = null;
    // Set when the page has just read the active profile from a bootstrap
    // answer: the next screen takes it instead of asking again.
    this.activeProfileFresh = false;
    this.locked = true;
    this.ready = false;
    this.routerStarted = false;
    this.routerSubscribed = false;
    this.redrawWelcome = null;
    this.menu = languageMenu((error) => showToast(translate("settings.saveSettingFailedToast", { error }), "error"));
    this.drawMenuToggle();
    this.sidebar = this.makeSidebar();
    this.frame.app.insertBefore(this.sidebar.element, this.frame.content);
    // Locked until the page is ready: the Menu button too, so that a narrow
    // window's welcome or lock screen offers no navigation it cannot use.
    this.setLocked(true);
    this.writeLabels();
    this.frame.back.addEventListener("click", () => this.goBack());
    onLanguageChange(() => {
      this.writeTexts();
      if (this.ready) this.renderRoute(currentRoute());
      else this.redrawWelcome?.();
    });
  }

  // On a narrow window the navigation folds away behind this button (the
  // sheet shows it only there), so the screen keeps the whole width.
  drawMenuToggle() {
    const { app, header } = this.frame;
    const menuToggle = el("button", "menu-toggle");
    menuToggle.type = "button";
    menuToggle.setAttribute("aria-expanded", "false");
    menuToggle.setAttribute("aria-controls", "sidebar");
    header.append(menuToggle, this.menu.element);
    this.menuToggle = menuToggle;
    menuToggle.addEventListener("click", () => {
      const open = !app.classList.contains("menu-open");
      this.showMenu(open);
      if (open) this.sidebar.element.querySelector("button, a")?.focus();
    });
    window.addEventListener("hashchange", () => this.showMenu(false));
    app.addEventListener("keydown", (event) => {
      if (event.key !== "Escape" || !app.classList.contains("menu-open") || !this.sidebar.element.contains(event.target)) return;
      event.preventDefault();
      this.showMenu(false, true);
    });
  }

  showMenu(open, refocus = false) {
    this.frame.app.classList.toggle("menu-open", open);
    this.menuToggle.setAttribute("aria-expanded", String(open));
    if (refocus) this.menuToggle.focus();
  }

  makeSidebar() {
    const sidebar = createSidebar({ activeProfileId: () => this.activeProfileId(), navigate });
    sidebar.element.id = "sidebar";
    return sidebar;
  }

  async readActiveProfile() {
    const boot = await appBootstrap();
    this.activeProfile = boot.active_profile_id ?? null;
    return this.activeProfile;
  }

  async activeProfileId() {
    try {
      return await this.readActiveProfile();
    } catch {
      return null;
    }
  }

  writeLabels() {
    const { versionSpan, tagline, backText, back } = this.frame;
    versionSpan.textContent = versionLabel;
    tagline.textContent = translate("app.tagline");
    backText.textContent = translate("nav.back");
    back.title = translate("nav.backTip");
    this.menuToggle.textContent = translate("shell.menu");
    this.menu.relabel();
  }

  goBack() {
    return guardedNavigate(() => {
      location.hash = this.history.backTarget();
    });
  }

  startHistory() {
    if (this.routerStarted) return;
    this.routerStarted = true;
    this.history.push(formatRoute(currentRoute()));
    window.addEventListener("hashchange", () => this.history.push(formatRoute(currentRoute())));
    window.addEventListener("keydown", (event) => {
      if (event.key !== "ArrowLeft" || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) return;
      // Taken already: the layout editor resizes a block by Alt and the arrows.
      if (event.defaultPrevented) return;
      if (this.frame.pageBar.hidden) return;
      event.preventDefault();
      this.goBack();
    });
  }

  async showScreen(route) {
    // The screen being left may still hold typing on its autosave timer.
    await settlePendingSaves();
    dropLeaveGuard();
    const fresh = this.activeProfileFresh;
    this.activeProfileFresh = false;
    if (!fresh && ["home", "records", "settings", "types"].includes(route.name)) await this.readActiveProfile();
    const context = {
      route, activeProfileId: this.activeProfile, navigate,
      takeHandOver: (key) => this.takeHandOver(key), onActiveProfile: (id) => { this.activeProfile = id; },
    };
    if (route.name === "parties" || route.name === "catalog") context.profile = await getProfile({ id: route.profileId });
    const draw = Object.hasOwn(this.screens, route.name) ? this.screens[route.name] : undefined;
    // Every route has a screen; a missing one is a wiring fault, shown as
    // the page's own failure line rather than an empty view.
    if (!draw) throw new Error(`no screen for ${route.name}`);
    await draw(this.frame.view, context);
  }

  // A screen the user went to (a link, a shortcut, back, an opened file, an
  // unlock) says its name; a redraw in place, as after a language change,
  // does not.
  renderRoute(route, { named = false } = {}) {
    const { view, pageBar } = this.frame;
    this.startHistory();
    pageBar.hidden = route.name === "home";
    this.sidebar.highlight(route);
    if (named) holdForScreen();
    return this.serializer.run(() => this.showScreen(route)).then(
      (ran) => {
        if (ran) focusScreen(view, route.name);
        // A draw overtaken by a later one leaves the naming to that one.
        if (named && ran) {
          const heading = view.querySelector("h2");
          nameScreen(heading?.textContent, Boolean(heading) && document.activeElement === heading);
        }
        if (ran && this.sidebar.waitsForProfile()) this.sidebar.refreshQuickLinks();
        if (performance.getEntriesByName("qv-first-route").length === 0) performance.mark("qv-first-route");
        return ran;
      },
      (error) => {
        view.replaceChildren(el("p", "error", translate("main.pageFailed", { error: String(error) })));
        if (named) nameScreen("", false);
        return true;
      },
    );
  }

  showRouteOrRefresh(route, before) {
    return guardedNavigate(async () => {
      if (before) await before();
      if (formatRoute(route) === formatRoute(currentRoute())) await this.renderRoute(route, { named: true });
      else navigate(route);
    });
  }

  takeHandOver(key) {
    const value = this.handOver.get(key);
    this.handOver.delete(key);
    return value;
  }

  subscribeRouter() {
    if (this.routerSubscribed) return;
    this.routerSubscribed = true;
    window.addEventListener("hashchange", () => this.renderRoute(currentRoute(), { named: true }));
  }

  replaceSidebar() {
    const next = this.makeSidebar();
    next.setLocked(this.locked);
    this.sidebar.element.replaceWith(next.element);
    this.sidebar = next;
    this.sidebar.refreshQuickLinks();
    this.sidebar.highlight(currentRoute());
  }

  // After the language is read again: the labels and a sidebar in it.
  writeTexts() {
    this.writeLabels();
    this.replaceSidebar();
  }

  setLocked(flag) {
    this.locked = flag;
    this.sidebar.setLocked(flag);
    this.menuToggle.disabled = flag;
    if (flag) this.showMenu(false);
  }
}

// The shell over the page's screen table (screens.js).
export function createShell(screens) {
  const shell = new Shell(screens);
  return {
    view: shell.frame.view,
    header: shell.frame.header,
    sidebar: () => shell.sidebar,
    menu: shell.menu,
    writeTexts: () => shell.writeTexts(),
    currentRoute,
    navigate,
    renderRoute: (route, options) => shell.renderRoute(route, options),
    showRouteOrRefresh: (route, before) => shell.showRouteOrRefresh(route, before),
    setHandOver: (key, value) => {
      shell.handOver.set(key, value);
    },
    takeHandOver: (key) => shell.takeHandOver(key),
    goBack: () => shell.goBack(),
    history: shell.history,
    activeProfileId: () => shell.activeProfileId(),
    cachedActiveProfile: () => shell.activeProfile,
    setCachedActiveProfile(id, { fresh = false } = {}) {
      shell.activeProfile = id ?? null;
      shell.activeProfileFresh = fresh;
    },
    setLocked: (flag) => shell.setLocked(flag),
    setWelcomeRedraw(fn) {
      shell.redrawWelcome = fn;
    },
    becomeReady() {
      shell.ready = true;
      shell.redrawWelcome = null;
      shell.subscribeRouter();
    },
  };
}

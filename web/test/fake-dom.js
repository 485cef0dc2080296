// A small stand-in for the browser's document, enough for a card of the
// page to be built, drawn and pressed under node: elements with their
// attributes, classes, data set, children and text, events that bubble,
// and selectors of a tag, classes and attributes (`a[data-party-at]`,
// `.card-title`). `installFakeDom()` puts it where the page's modules
// look for it (`document`, `Element`, `CustomEvent`, ...).

const camelToData = (key) => `data-${key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;

class FakeEvent {
  constructor(type, { bubbles = false, detail = null, key } = {}) {
    Object.assign(this, { type, bubbles, detail, key, target: null, defaultPrevented: false, stopped: false });
  }

  preventDefault() {
    this.defaultPrevented = true;
  }

  stopPropagation() {
    this.stopped = true;
  }

  stopImmediatePropagation() {
    this.stopped = true;
  }
}

class FakeCustomEvent extends FakeEvent {}

class FakeNode {
  constructor() {
    this.parentNode = null;
    this.childNodes = [];
    this.listeners = new Map();
  }

  get parentElement() {
    return this.parentNode instanceof FakeElement ? this.parentNode : null;
  }

  get textContent() {
    return this.childNodes.map((child) => child.textContent).join("");
  }

  set textContent(text) {
    this.replaceChildren(...(text === "" || text === null || text === undefined ? [] : [String(text)]));
  }

  append(...nodes) {
    for (const node of nodes) {
      const child = typeof node === "string" ? new FakeText(node) : node;
      child.parentNode?.removeChild(child);
      child.parentNode = this;
      this.childNodes.push(child);
    }
  }

  replaceChildren(...nodes) {
    for (const child of this.childNodes) child.parentNode = null;
    this.childNodes = [];
    this.append(...nodes);
  }

  remove() {
    this.parentNode?.removeChild(this);
  }

  removeChild(child) {
    this.childNodes = this.childNodes.filter((node) => node !== child);
    child.parentNode = null;
  }

  // As the DOM's: a node without a parent places nothing after it.
  after(...nodes) {
    const parent = this.parentNode;
    if (!parent) return;
    const at = parent.childNodes.indexOf(this) + 1;
    const made = nodes.map((node) => (typeof node === "string" ? new FakeText(node) : node));
    for (const node of made) {
      node.parentNode?.removeChild(node);
      node.parentNode = parent;
    }
    parent.childNodes.splice(at, 0, ...made);
  }

  replaceWith(node) {
    this.after(node);
    this.parentNode.removeChild(this);
  }

  contains(node) {
    for (let at = node; at; at = at.parentNode) if (at === this) return true;
    return false;
  }

  addEventListener(type, listener) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(listener);
  }

  removeEventListener(type, listener) {
    this.listeners.set(type, (this.listeners.get(type) ?? []).filter((l) => l !== listener));
  }

  dispatchEvent(event) {
    event.target = this;
    for (let at = this; at && !event.stopped; at = event.bubbles ? at.parentNode : null) {
      for (const listener of [...(at.listeners.get(event.type) ?? [])]) listener.call(at, event);
    }
    return !event.defaultPrevented;
  }
}

class FakeText extends FakeNode {
  constructor(text) {
    super();
    this.text = text;
  }

  get textContent() {
    return this.text;
  }
}

class FakeElement extends FakeNode {
  constructor(tag) {
    super();
    this.tagName = tag.toUpperCase();
    this.attributes = new Map();
    this.value = "";
    this.disabled = false;
    this.hidden = false;
    const attributes = this.attributes;
    this.dataset = new Proxy({}, {
      get: (_, key) => attributes.get(camelToData(String(key))),
      set: (_, key, value) => attributes.set(camelToData(String(key)), String(value)) || true,
      has: (_, key) => attributes.has(camelToData(String(key))),
    });
    const names = () => (attributes.get("class") ?? "").split(/\s+/).filter(Boolean);
    const write = (list) => attributes.set("class", [...new Set(list)].join(" "));
    this.classList = {
      add: (...add) => write([...names(), ...add]),
      remove: (...drop) => write(names().filter((name) => !drop.includes(name))),
      contains: (name) => names().includes(name),
      toggle: (name, on = !names().includes(name)) => (on ? write([...names(), name]) : write(names().filter((n) => n !== name)), on),
    };
  }

  get className() {
    return this.attributes.get("class") ?? "";
  }

  set className(value) {
    this.attributes.set("class", value);
  }

  get id() {
    return this.attributes.get("id") ?? "";
  }

  set id(value) {
    this.attributes.set("id", value);
  }

  get children() {
    return this.childNodes.filter((child) => child instanceof FakeElement);
  }

  get firstChild() {
    return this.childNodes[0] ?? null;
  }

  get lastElementChild() {
    return this.children.at(-1) ?? null;
  }

  get nextElementSibling() {
    const siblings = this.parentNode?.children ?? [];
    return siblings[siblings.indexOf(this) + 1] ?? null;
  }

  setAttribute(name, value) {
    this.attributes.set(name, String(value));
  }

  getAttribute(name) {
    return this.attributes.has(name) ? this.attributes.get(name) : null;
  }

  hasAttribute(name) {
    return this.attributes.has(name);
  }

  removeAttribute(name) {
    this.attributes.delete(name);
  }

  matches(selector) {
    return selector.split(",").some((one) => matchesOne(this, one.trim()));
  }

  closest(selector) {
    for (let at = this; at instanceof FakeElement; at = at.parentNode) if (at.matches(selector)) return at;
    return null;
  }

  querySelectorAll(selector) {
    const found = [];
    const walk = (node) => {
      for (const child of node.children) {
        if (child.matches(selector)) found.push(child);
        walk(child);
      }
    };
    walk(this);
    return found;
  }

  querySelector(selector) {
    return this.querySelectorAll(selector)[0] ?? null;
  }

  cloneNode() {
    const copy = new FakeElement(this.tagName);
    for (const [name, value] of this.attributes) copy.attributes.set(name, value);
    return copy;
  }

  click() {
    if (!this.disabled) this.dispatchEvent(new FakeEvent("click", { bubbles: true }));
  }

  focus() {
    fakeDocument.activeElement = this;
  }

  scrollIntoView() {}
}

// One compound selector: a tag, classes and attributes, `[name]` or
// `[name="value"]`.
function matchesOne(element, selector) {
  const parts = selector.match(/^([a-z0-9]*)((?:\.[\w-]+)*)((?:\[[^\]]+\])*)$/i);
  if (!parts) throw new Error(`the fake document cannot match "${selector}"`);
  const [, tag, classes, attributes] = parts;
  if (tag && element.tagName !== tag.toUpperCase()) return false;
  for (const name of classes.split(".").filter(Boolean)) if (!element.classList.contains(name)) return false;
  for (const [, name, value] of attributes.matchAll(/\[([\w-]+)(?:="([^"]*)")?\]/g)) {
    if (!element.hasAttribute(name) || (value !== undefined && element.getAttribute(name) !== value)) return false;
  }
  return true;
}

const fakeDocument = {
  activeElement: null,
  documentElement: new FakeElement("html"),
  body: new FakeElement("body"),
  createElement: (tag) => new FakeElement(tag),
  addEventListener() {},
  removeEventListener() {},
  getElementById: () => null,
};

export function installFakeDom() {
  Object.assign(globalThis, {
    document: fakeDocument,
    Element: FakeElement,
    HTMLElement: FakeElement,
    HTMLInputElement: FakeElement,
    HTMLAnchorElement: FakeElement,
    HTMLSelectElement: FakeElement,
    CustomEvent: FakeCustomEvent,
    Event: FakeEvent,
  });
  return fakeDocument;
}

export function fakeEvent(type, options) {
  return new FakeEvent(type, options);
}

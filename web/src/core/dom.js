// The one way the page makes an element: texts always go in through
// textContent, so nothing a user or a pack wrote is read as markup.

export function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

// A date ("2026-03-14") inside a text.
export const dateInText = /(\d{4}-\d{2}-\d{2})/;

// `element` holding `text`, each date of it in a box that keeps it on one
// line: a browser may break a line after a date's hyphen, which a narrow
// window does, and "2026-" over "03-14" reads as two numbers.
export function withWholeDates(element, text) {
  for (const [at, part] of String(text ?? "").split(dateInText).entries()) {
    if (part) element.append(at % 2 ? el("span", "nowrap", part) : part);
  }
  return element;
}

// A push button: never a form's submit button, with its tip when it has one.
export function button(label, className, tip) {
  const b = el("button", className, label);
  b.type = "button";
  if (tip) b.title = tip;
  return b;
}

// Marks an element whose text is in `lang` (a layout's label, typed by
// the user for the page it prints) when that is not the page's language,
// so that it is read in its own.
export function inLanguage(element, lang) {
  if (lang && lang !== document.documentElement.lang) element.lang = lang;
  else element.removeAttribute("lang");
  return element;
}

// A sentence of the page's language with one piece of text in `lang`
// inside it, each read in its own language.
export function sentenceWith(element, sentence, piece, lang) {
  const at = piece ? sentence.indexOf(piece) : -1;
  if (at < 0) {
    element.textContent = sentence;
    return element;
  }
  element.replaceChildren(sentence.slice(0, at), inLanguage(el("span", undefined, piece), lang), sentence.slice(at + piece.length));
  return element;
}

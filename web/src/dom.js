// The one way the page makes an element: texts always go in through
// textContent, so nothing a user or a pack wrote is read as markup.

export function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

// A push button: never a form's submit button, with its tip when it has one.
export function button(label, className, tip) {
  const b = el("button", className, label);
  b.type = "button";
  if (tip) b.title = tip;
  return b;
}

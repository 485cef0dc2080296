// The choice dialog that the new-document chooser and "Add a quick link"
// share: groups of options, each a listbox the arrow keys move through, and
// an extra button where the dialog offers a way on.

import { arrowKeys, ensureId } from "../core/a11y.js";
import { translate } from "../core/text.js";
import { openDialog } from "./widgets.js";
import { el } from "../core/dom.js";

/**
 * @param {{ title: string, body?: string,
 *   groups?: Array<{ heading?: string, options: Array<{ label: string, value: *, hint?: string }> }>,
 *   extra?: { label: string, value: *, tip?: string } }} options
 */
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

// The records screen's filter card: the search box, the status choice and
// the two chips that narrow the list to what is issued or expires soon.

import { expiringDays } from "./recordrules.js";
import { translate } from "../../core/text.js";
import { statusCodes, statusName } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

function chip(label, tip) {
  const b = el("button", "filter-chip", label);
  b.type = "button";
  b.title = tip;
  b.setAttribute("aria-pressed", "false");
  return b;
}

// Draws the card into `element`; `ctx.onChange()` is called whenever the
// search, the status or a chip changes. `choice()` answers the search text,
// the status chosen and which chips are on.
export function mountRecordFilters(element, ctx) {
  const filters = el("div", "records-filters");
  const search = el("input");
  search.type = "search";
  search.placeholder = translate("records.search");
  search.setAttribute("aria-label", translate("records.search"));
  const statusSelect = el("select");
  statusSelect.setAttribute("aria-label", translate("a11y.records.statusFilter"));
  const anyOption = el("option", undefined, translate("records.anyStatus"));
  anyOption.value = "";
  statusSelect.append(anyOption);
  for (const code of statusCodes) {
    const option = el("option", undefined, statusName(code));
    option.value = code;
    statusSelect.append(option);
  }
  const issuedChip = chip(translate("records.issuedOnly"), translate("records.issuedOnlyTip"));
  const expiringChip = chip(
    translate("records.expiringSoon", { days: expiringDays }),
    translate("records.expiringSoonTip", { days: expiringDays }),
  );
  filters.append(search, statusSelect, issuedChip, expiringChip);
  element.append(filters);

  const state = { issuedOnly: false, expiring: false };
  const chips = [[issuedChip, "issuedOnly"], [expiringChip, "expiring"]];

  // Takes the chips' changed state: a chip shows whether it is on, and the
  // status choice is let go and closed while only issued documents show.
  function update(changes) {
    Object.assign(state, changes);
    for (const [target, flag] of chips) {
      if (!(flag in changes)) continue;
      target.setAttribute("aria-pressed", state[flag] ? "true" : "false");
      target.classList.toggle("is-on", state[flag]);
    }
    if ("issuedOnly" in changes) {
      statusSelect.value = "";
      statusSelect.disabled = state.issuedOnly;
    }
  }

  filters.addEventListener("input", (event) => {
    if (event.target === search) ctx.onChange();
  });
  filters.addEventListener("change", (event) => {
    if (event.target === statusSelect) ctx.onChange();
  });
  filters.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest(".filter-chip") : null;
    const flag = chips.find(([button]) => button === target)?.[1];
    if (flag === undefined) return;
    update({ [flag]: !state[flag] });
    ctx.onChange();
  });

  return {
    update,
    choice: () => ({ search: search.value, status: statusSelect.value, ...state }),
  };
}

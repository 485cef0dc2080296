// Issuing from a list, the mapping card's table: each column of the list
// read, its name and first value, and the field it fills.

import { batchFields, columnName, fieldLabel } from "./batchrules.js";
import { translate } from "../../core/text.js";
import { el } from "../../core/dom.js";

// The table that maps each column of `list` (its name and first value) to
// one of `fields`, each column's select named by `data-column`.
export function mappingTable(list, mapping, fields = batchFields) {
  const { headers = [], rows = [] } = list ?? {};
  const table = el("table", "data-table batch-mapping");
  const head = el("tr");
  for (const key of ["batch.colColumn", "batch.colFirstRow", "batch.colField"]) {
    const th = el("th", undefined, translate(key));
    th.scope = "col";
    head.append(th);
  }
  const thead = el("thead");
  thead.append(head);
  const tbody = el("tbody");
  headers.forEach((_, i) => {
    const tr = el("tr");
    const name = columnName(headers, i);
    const first = rows[0]?.[i] ?? "";
    const select = el("select");
    select.title = translate("batch.fieldTip");
    select.setAttribute("aria-label", `${name}: ${translate("batch.colField")}`);
    const ignore = el("option", undefined, translate("batch.ignore"));
    ignore.value = "";
    select.append(ignore);
    for (const field of fields) {
      const option = el("option", undefined, fieldLabel(field));
      option.value = field;
      select.append(option);
    }
    select.value = mapping[i] ?? "";
    select.dataset.column = String(i);
    const cellName = el("td", undefined, name);
    const cellFirst = el("td", undefined, first);
    cellName.dir = "auto";
    cellFirst.dir = "auto";
    const cellField = el("td");
    cellField.append(select);
    tr.append(cellName, cellFirst, cellField);
    tbody.append(tr);
  });
  table.append(thead, tbody);
  return table;
}

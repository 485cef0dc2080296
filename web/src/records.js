// The records screen: every document of one profile, searchable, filtered
// by status, narrowed to what is issued or expires soon, sortable by any
// column, with each issued document's PDF one click away. The Summary and
// Register cards follow the list.

import { openPdfLabel } from "./a11y.js";
import { currencyDigits, getProfile, listDocumentRows, listSigners, listTypes } from "./client.js";
import { drawInSlices, firstPageThenWhole } from "./datatable.js";
import { addDaysText, localDateText, styledDateText } from "./dates.js";
import { openIssuedPdf } from "./issued.js";
import { moneyText } from "./money.js";
import { isolated, registerCard, summaryCard } from "./reports.js";
import { whenIdle } from "./scheduler.js";
import { registerScreen } from "./shell.js";
import { documentSignerName } from "./signers.js";
import { translate } from "./text.js";
import { makeScreenIntro, showStatus, showToast, statusCodes, statusName, withBusy } from "./widgets.js";
import { el } from "./dom.js";

export const expiringDays = 30;

// The list's box shows a dozen rows: the first slice fills it three times
// over, and each later one is asked for a screenful before the last drawn
// row comes into view. Laying out rows nobody sees is most of what a first
// draw or a sort costs.
const slice = Object.freeze({ first: 40, later: 100, near: 15 });

// The rows of a list's first page, asked for before the whole list.
const firstPage = slice.first;

// The longest a column's order waits for an idle moment after a load.
const idleWait = 1000;

export const recordColumns = Object.freeze([
  { key: "number", header: "records.col.number" },
  { key: "type", header: "records.col.type" },
  { key: "party", header: "records.col.party" },
  { key: "issue", header: "records.col.issue" },
  { key: "due", header: "records.col.due" },
  { key: "valid", header: "records.col.validUntil" },
  { key: "signer", header: "records.col.signedBy" },
  { key: "total", header: "records.col.total", numeric: true },
  { key: "status", header: "records.col.status" },
]);

// Letters and certificates: a layout that prints no totals and no lines.
export function rowHasTotal(row) {
  if (row.total_minor === null || row.total_minor === undefined) return false;
  const blocks = row.layout?.blocks ?? [];
  const printsTotals = blocks.some((block) => block.kind === "totals" && !block.hidden);
  const lines = row.lines ?? [];
  return !(blocks.length > 0 && !printsTotals && lines.length === 0);
}

// Places of a row's members in a `list_document_rows` row. Each row names
// its shared texts by their place in the answer's "texts".
const at = Object.freeze({
  id: 0, type: 1, number: 2, status: 3, duplicate: 4, party: 5, issue: 6, due: 7, valid: 8,
  signerId: 9, signerName: 10, currency: 11, derived: 12, total: 13,
});

// The answer of `list_document_rows` as the screen keeps it: the rows stay
// the arrays the answer holds and a row becomes a record only when it is
// drawn, so a hundred thousand documents cost their parse and little more.
export function readRowTable(answer) {
  return { texts: answer?.texts ?? [], rows: answer?.rows ?? [] };
}

// One row of the table as a record with the members of a row (an absent
// text is left undefined, the duplicate mark a boolean).
export function readRow({ texts }, v) {
  const text = (place) => (place === null || place === undefined ? undefined : texts[place]);
  return {
    id: v[at.id],
    doc_type_id: text(v[at.type]),
    number_text: v[at.number] ?? undefined,
    status: text(v[at.status]),
    duplicate_flag: v[at.duplicate] === 1,
    party_name: text(v[at.party]),
    issue_date: text(v[at.issue]),
    due_date: text(v[at.due]),
    valid_until: text(v[at.valid]),
    signer_id: text(v[at.signerId]),
    signer_name: text(v[at.signerName]),
    currency: text(v[at.currency]),
    derived_status: text(v[at.derived]),
    total_minor: v[at.total] ?? null,
  };
}

// The signer a row names. A row of `list_document_rows` carries the name
// frozen into an issued document; a whole document carries its snapshot.
function rowSignerName(row, signers) {
  if (row.status === "draft" || !Object.hasOwn(row, "party_name")) return documentSignerName(row, signers);
  return typeof row.signer_name === "string" ? row.signer_name.trim() : "";
}

// A view of one row of `list_document_rows` (the compact record the screen
// loads) or of a whole document with its list members.
export function rowView(row, { typeNames, signers }) {
  return {
    doc: row,
    number: row.number_text ?? translate("common.draftNumber"),
    type: typeNames.get(row.doc_type_id) ?? "",
    party: row.party_name ?? row.party?.name ?? "",
    issue: row.issue_date ?? "",
    due: row.due_date ?? "",
    valid: row.valid_until ?? "",
    signer: rowSignerName(row, signers),
    totalMinor: rowHasTotal(row) ? row.total_minor : null,
    currency: row.currency,
    status: row.derived_status,
  };
}

// The stored status, not the derived one: a paid invoice is still issued.
export function isExpiringSoon(row, today, days = expiringDays) {
  if (row.status !== "issued" && row.status !== "sent") return false;
  const until = row.valid_until;
  if (!until) return false;
  const last = addDaysText(new Date(`${today}T12:00:00`), days);
  return until >= today && until <= last;
}

// The rows of the table the chips keep.
export function narrowRows({ texts, rows }, { issuedOnly, expiring }, today) {
  let kept = rows;
  if (issuedOnly) kept = kept.filter((v) => texts[v[at.derived]] !== "draft");
  if (expiring) {
    kept = kept.filter((v) => isExpiringSoon({ status: texts[v[at.status]], valid_until: texts[v[at.valid]] }, today));
  }
  return kept;
}

const textOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

function statusRank(status) {
  const rank = statusCodes.indexOf(status);
  return rank < 0 ? statusCodes.length : rank;
}

// What a row view is sorted by in a column.
export function sortValue(view, key) {
  if (key === "status") return statusRank(view.status);
  if (key === "total") return view.totalMinor;
  return view[key];
}

// The sort keys (see sortKeys) of `rows` in a column, read from the rows
// themselves: the same keys as those of the rows' views, but a value shared
// by many rows (a party, a date, a status) is worked out and ranked once.
export function columnKeys({ texts, rows }, key, { typeNames, signers }) {
  const text = (place) => (place === null || place === undefined ? undefined : texts[place]);
  if (key === "number") {
    const draft = translate("common.draftNumber");
    return numberTextKeys(rows.map((v) => v[at.number] ?? draft));
  }
  if (key === "total") return sortKeys(rows.map((v) => v[at.total] ?? null));
  // A shared value is named by its text's place, or by the slot after the
  // last place when the row has none; a draft's signer by its signer id's
  // slot in a second run of slots.
  const none = texts.length;
  const slot = (place) => (place === null || place === undefined ? none : place);
  const draftPlace = texts.indexOf("draft");
  const shared = {
    type: [(v) => slot(v[at.type]), (v) => typeNames.get(text(v[at.type])) ?? ""],
    party: [(v) => slot(v[at.party]), (v) => text(v[at.party]) ?? ""],
    issue: [(v) => slot(v[at.issue]), (v) => text(v[at.issue]) ?? ""],
    due: [(v) => slot(v[at.due]), (v) => text(v[at.due]) ?? ""],
    valid: [(v) => slot(v[at.valid]), (v) => text(v[at.valid]) ?? ""],
    status: [(v) => slot(v[at.derived]), (v) => statusRank(text(v[at.derived]))],
    // A draft names its signer by id, an issued document by its frozen name.
    signer: [
      (v) => (v[at.status] === draftPlace ? none + 1 + slot(v[at.signerId]) : slot(v[at.signerName])),
      (v) => rowSignerName(readRow({ texts }, v), signers),
    ],
  }[key];
  if (!shared) return sortKeys(rows.map(() => null));
  const [slotOf, valueOf] = shared;
  const idOfSlot = new Int32Array(2 * (none + 1)).fill(-1);
  const values = [];
  const ids = new Int32Array(rows.length);
  for (let place = 0; place < rows.length; place += 1) {
    const v = rows[place];
    const slotOfRow = slotOf(v);
    let id = idOfSlot[slotOfRow];
    if (id < 0) {
      id = values.length;
      idOfSlot[slotOfRow] = id;
      values.push(valueOf(v));
    }
    ids[place] = id;
  }
  const ranks = sortKeys(values);
  for (let place = 0; place < ids.length; place += 1) ids[place] = ranks[ids[place]];
  return ids;
}

const isEmpty = (value) => value === null || value === undefined || value === "";

// Moves the distinct values of a sorted typed array to its front and
// answers how many there are.
function keepDistinct(sorted) {
  let distinct = 0;
  for (let at = 0; at < sorted.length; at += 1) if (at === 0 || sorted[at] !== sorted[distinct - 1]) sorted[distinct++] = sorted[at];
  return distinct;
}

// The place of `value` among the first `distinct` values of `sorted`, which
// hold it.
function placeAmong(sorted, distinct, value) {
  let low = 0;
  let high = distinct - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

// One whole number per value that orders the values (its rank among the
// distinct values), or -1 for an empty one. Texts are ranked by the
// collator over the distinct texts once, so a sort then only counts; texts
// the collator finds equal share a rank.
export function sortKeys(values) {
  const keys = new Int32Array(values.length);
  if (values.every((value) => isEmpty(value) || typeof value === "number")) {
    // The distinct numbers in order, and each value's place among them.
    const sorted = Float64Array.from(values.filter((value) => !isEmpty(value))).sort();
    const distinct = keepDistinct(sorted);
    values.forEach((value, place) => {
      keys[place] = isEmpty(value) ? -1 : placeAmong(sorted, distinct, value);
    });
    return keys;
  }
  const ranks = new Map();
  const texts = [...new Set(values.filter((value) => !isEmpty(value)).map(String))].sort(textOrder.compare);
  let rank = 0;
  texts.forEach((text, place) => {
    if (place > 0 && textOrder.compare(texts[place - 1], text) !== 0) rank += 1;
    ranks.set(text, rank);
  });
  values.forEach((value, place) => { keys[place] = isEmpty(value) ? -1 : ranks.get(String(value)); });
  return keys;
}

// The distinct pieces of many texts (a number's stem, the runs between its
// digits), each named by its place in `named`. Pieces repeat from text to
// text, so the last one named is tried first, read in place without a copy.
// A new piece `unsafe` matches gets no name (-1).
class RunNames {
  constructor(unsafe) {
    this.unsafe = unsafe;
    this.places = new Map();
    this.named = [];
    this.last = null;
    this.lastName = -1;
  }

  // The name of text.slice(start, end).
  nameOf(text, start, end) {
    const last = this.last;
    if (last !== null && end - start === last.length && text.startsWith(last, start)) return this.lastName;
    const piece = text.slice(start, end);
    let name = this.places.get(piece);
    if (name === undefined) {
      if (this.unsafe.test(piece)) return -1;
      name = this.named.length;
      this.places.set(piece, name);
      this.named.push(piece);
    }
    this.last = piece;
    this.lastName = name;
    return name;
  }
}

// The collator's rank of each of a few distinct texts, equal ones alike.
function collatorRanks(texts) {
  const byOrder = texts.map((text, name) => name).sort((a, b) => textOrder.compare(texts[a], texts[b]));
  const ranks = new Float64Array(texts.length);
  byOrder.forEach((name, at) => {
    const equal = at > 0 && textOrder.compare(texts[byOrder[at - 1]], texts[name]) === 0;
    ranks[name] = equal ? ranks[byOrder[at - 1]] : at;
  });
  return ranks;
}

// Number texts are mostly a prefix and a counter ("INV-2026-0012"), and
// each is a text of its own: ranking a hundred thousand of them with the
// collator takes about a second. They are ranked by their stems and
// counters where that holds (counterKeys), else by their runs of digits
// (runKeys), else by the collator itself; each gives the collator's ranks.
// Keys as sortKeys gives them.
export function numberTextKeys(values) {
  return counterKeys(values) ?? runKeys(values);
}

// A counter of up to this many digits is read exactly.
const longestCounter = 15;

// Stems whose last character could join a counter for the collator.
const unsafeStem = /[\p{Nd}\p{M}\p{Cf}\p{Cc}]$/u;

// Each text cut into its stem and its counter: the trailing ASCII digits
// read as a number, the stem what comes before them. The stems (a handful
// of distinct ones) are ranked by the collator; texts of one stem then
// order by counter (no counter first), which is the collator's order too,
// and equal counters are texts the collator finds equal. Where two stems
// meet in that order, the collator is asked about the two neighbours,
// since a stem's digits can outweigh it ("A5" comes after "A1B5"). Each
// text is read back to front up to its stem and the rows are sorted by one
// number each (stem rank, counter and place packed together), so a hundred
// thousand rows cost a few reads each and one native sort. None when a
// stem or counter does not fit this, or the collator disagrees.
function counterKeys(values) {
  const count = values.length;
  const stemOf = new Int32Array(count);
  const counters = new Float64Array(count);
  const stemNames = new RunNames(unsafeStem);
  let largest = 0;
  let filled = 0;
  for (let place = 0; place < count; place += 1) {
    const value = values[place];
    if (value === null || value === undefined || value === "") {
      stemOf[place] = -1;
      continue;
    }
    filled += 1;
    const text = typeof value === "string" ? value : String(value);
    let end = text.length;
    let counter = 0;
    let scale = 1;
    while (end > 0) {
      const code = text.charCodeAt(end - 1);
      if (code < 48 || code > 57) break;
      counter += (code - 48) * scale;
      scale *= 10;
      end -= 1;
    }
    if (text.length - end > longestCounter) return null;
    if (end !== text.length) {
      counter += 1;
      if (counter > largest) largest = counter;
    }
    counters[place] = counter;
    const stem = stemNames.nameOf(text, 0, end);
    if (stem < 0) return null;
    stemOf[place] = stem;
  }
  const stems = stemNames.named;
  const rankOfStem = collatorRanks(stems);
  // Room for every place below the stem and counter.
  const places = 2 ** Math.ceil(Math.log2(count + 1));
  const span = stems.length * (largest + 1);
  if (!(span * places <= Number.MAX_SAFE_INTEGER)) return null;
  const packed = new Float64Array(filled);
  let at = 0;
  for (let place = 0; place < count; place += 1) {
    const stem = stemOf[place];
    if (stem >= 0) packed[at++] = ((rankOfStem[stem] * (largest + 1)) + counters[place]) * places + place;
  }
  packed.sort();
  const keys = new Int32Array(count).fill(-1);
  let rank = -1;
  let before = -1;
  let beforeKey = -1;
  for (at = 0; at < filled; at += 1) {
    const key = Math.floor(packed[at] / places);
    const place = packed[at] - key * places;
    if (key !== beforeKey) {
      // Neighbours of two stems: the collator must put them in this order.
      if (before >= 0 && rankOfStem[stemOf[before]] !== rankOfStem[stemOf[place]]
        && textOrder.compare(String(values[before]), String(values[place])) >= 0) return null;
      rank += 1;
      beforeKey = key;
    }
    keys[place] = rank;
    before = place;
  }
  return keys;
}

// Number texts cut into runs of digits and of what lies between them: the
// runs between (a handful of distinct ones) are ranked by the collator, the
// digit runs by their value, and the texts ordered by their runs. That is
// the collator's own numeric order where two texts first differ in a digit
// run, or where one's runs are the other's first runs; where they first
// differ between the digits, the collator is asked about that pair of
// neighbours. Texts whose runs could mean something else to the collator
// (digits of other scripts or marks next to a run, numbers past 2^53), and
// any neighbours it disagrees about, give the collator the whole sort.
function runKeys(values) {
  const runs = readRuns(values);
  if (!runs) return sortKeys(values);
  const { places, starts, flat, named } = runs;
  const rankOfName = collatorRanks(named);
  for (let list = 0; list < places.length; list += 1) {
    for (let at = starts[list]; at < starts[list + 1]; at += 2) flat[at] = rankOfName[flat[at]];
  }
  const lists = { starts, flat, count: places.length };
  const { rankOf, first } = rankRuns(lists);
  const textAt = (list) => String(values[places[list]]);
  for (let rank = 1; rank < first.length; rank += 1) {
    const before = first[rank - 1];
    const after = first[rank];
    // Neighbours that first differ between the digits: the collator says.
    if (firstDifference(lists, before, after) % 2 === 0 && textOrder.compare(textAt(before), textAt(after)) >= 0) {
      return sortKeys(values);
    }
  }
  const keys = new Int32Array(values.length).fill(-1);
  places.forEach((place, list) => { keys[place] = rankOf[list]; });
  return keys;
}

// A digit run's value stays exact while it is at most this before a digit
// is added.
const largestBeforeDigit = Math.floor((Number.MAX_SAFE_INTEGER - 9) / 10);

// Runs a digit run could reach into or hide in for the collator.
const unsafeRun = /^[\p{Nd}\p{M}\p{Cf}\p{Cc}]|\p{Nd}$/u;

// The texts of `values` cut into runs, all in one array (`flat`): list
// `n` (the text of row places[n]) holds flat[starts[n]] up to
// flat[starts[n + 1]], as [between, digits, between, digits, ...] starting
// with what comes before the first digit (empty when it starts with one),
// each run between digits named by its place in `named`, each digit run as
// its value. None when a run is past exact whole numbers or could mean
// something else to the collator.
function readRuns(values) {
  const places = new Int32Array(values.length);
  const starts = new Int32Array(values.length + 1);
  let count = 0;
  let flat = new Float64Array(Math.max(16, values.length * 4));
  let size = 0;
  const runNames = new RunNames(unsafeRun);
  for (let place = 0; place < values.length; place += 1) {
    if (isEmpty(values[place])) continue;
    const text = String(values[place]);
    let start = 0;
    let digits = false;
    let value = 0;
    for (let at = 0; at <= text.length; at += 1) {
      const code = at < text.length ? text.charCodeAt(at) : -1;
      const digit = code >= 48 && code <= 57;
      if (at < text.length && digit === digits) {
        if (digit) {
          if (value > largestBeforeDigit) return null;
          value = value * 10 + (code - 48);
        }
        continue;
      }
      if (size + 1 >= flat.length) {
        const grown = new Float64Array(flat.length * 2);
        grown.set(flat);
        flat = grown;
      }
      if (digits) {
        flat[size++] = value;
      } else {
        const name = runNames.nameOf(text, start, at);
        if (name < 0) return null;
        flat[size++] = name;
      }
      start = at;
      digits = digit;
      value = code - 48;
    }
    places[count] = place;
    count += 1;
    starts[count] = size;
  }
  return { places: places.subarray(0, count), starts: starts.subarray(0, count + 1), flat, named: runNames.named };
}

// The rank of each run list among the distinct lists (a shorter list
// before a longer one it starts), and one list of each rank. When every
// list packs into one exact number (each place a digit of its own base,
// one more than the place's largest value, 0 standing for no run) the
// numbers are sorted natively; otherwise the lists are compared.
function rankRuns(lists) {
  const { starts, flat, count } = lists;
  let longest = 0;
  for (let list = 0; list < count; list += 1) longest = Math.max(longest, starts[list + 1] - starts[list]);
  const bases = new Float64Array(longest).fill(2);
  for (let list = 0; list < count; list += 1) {
    for (let at = starts[list]; at < starts[list + 1]; at += 1) {
      const slot = at - starts[list];
      if (flat[at] + 2 > bases[slot]) bases[slot] = flat[at] + 2;
    }
  }
  const span = bases.reduce((product, base) => product * base, 1);
  const rankOf = new Int32Array(count);
  if (!(span <= Number.MAX_SAFE_INTEGER)) {
    const order = Array.from({ length: count }, (_, at) => at).sort((a, b) => compareRuns(lists, a, b));
    const first = [];
    order.forEach((list, at) => {
      if (at === 0 || compareRuns(lists, order[at - 1], list) !== 0) first.push(list);
      rankOf[list] = first.length - 1;
    });
    return { rankOf, first };
  }
  // Whole numbers below 2^32 sort far faster as such.
  const packed = span <= 2 ** 32 ? new Uint32Array(count) : new Float64Array(count);
  for (let list = 0; list < count; list += 1) {
    const length = starts[list + 1] - starts[list];
    let key = 0;
    for (let slot = 0; slot < bases.length; slot += 1) {
      key = key * bases[slot] + (slot < length ? flat[starts[list] + slot] + 1 : 0);
    }
    packed[list] = key;
  }
  const sorted = packed.slice().sort();
  const distinct = keepDistinct(sorted);
  const first = new Int32Array(distinct);
  for (let list = 0; list < count; list += 1) {
    const rank = placeAmong(sorted, distinct, packed[list]);
    rankOf[list] = rank;
    first[rank] = list;
  }
  return { rankOf, first };
}

// Where two run lists first differ: the place, the length of the shorter
// when one is the other's start, or -1 when they are equal.
function firstDifference(lists, a, b) {
  const { starts, flat } = lists;
  const startA = starts[a];
  const startB = starts[b];
  const lengthA = starts[a + 1] - startA;
  const lengthB = starts[b + 1] - startB;
  const shorter = lengthA < lengthB ? lengthA : lengthB;
  for (let at = 0; at < shorter; at += 1) if (flat[startA + at] !== flat[startB + at]) return at;
  return lengthA === lengthB ? -1 : shorter;
}

function compareRuns(lists, a, b) {
  const at = firstDifference(lists, a, b);
  if (at < 0) return 0;
  const { starts, flat } = lists;
  if (at === starts[a + 1] - starts[a]) return -1;
  if (at === starts[b + 1] - starts[b]) return 1;
  return flat[starts[a] + at] - flat[starts[b] + at];
}

// The places of the keys' rows in sorted order. Stable; rows without a value
// go last whichever way the sort runs. The keys are small whole numbers, so
// the rows are counted into place rather than compared: a hundred thousand
// rows sort in a few milliseconds.
export function sortOrder(keys, direction) {
  let top = -1;
  for (let place = 0; place < keys.length; place += 1) if (keys[place] > top) top = keys[place];
  const desc = direction === "desc";
  const slots = new Uint32Array(keys.length);
  for (let place = 0; place < keys.length; place += 1) {
    const key = keys[place];
    slots[place] = key < 0 ? top + 1 : desc ? top - key : key;
  }
  const starts = new Uint32Array(top + 3);
  for (let place = 0; place < slots.length; place += 1) starts[slots[place] + 1] += 1;
  for (let slot = 1; slot < starts.length; slot += 1) starts[slot] += starts[slot - 1];
  const order = new Uint32Array(keys.length);
  for (let place = 0; place < slots.length; place += 1) order[starts[slots[place]]++] = place;
  return order;
}

export function nextSort(sort, key) {
  if (sort?.key === key) return { key, direction: sort.direction === "asc" ? "desc" : "asc" };
  return { key, direction: "asc" };
}

function pillText(status) {
  return statusCodes.includes(status) ? statusName(status) : String(status).replace("_", " ");
}

function chip(label, tip) {
  const b = el("button", "filter-chip", label);
  b.type = "button";
  b.title = tip;
  b.setAttribute("aria-pressed", "false");
  return b;
}

async function readOr(promise, fallback) {
  try {
    return (await promise) ?? fallback;
  } catch {
    return fallback;
  }
}

export async function drawRecordsScreen(view, context) {
  const profileId = context.route?.profileId ?? context.activeProfileId ?? null;
  view.replaceChildren();
  const section = el("section", "records");
  section.append(el("h2", undefined, translate("records.title")), makeScreenIntro(translate("intro.records")));
  if (!profileId) {
    section.append(el("p", "note", translate("common.noProfile")));
    view.append(section);
    return;
  }
  if (context.route?.profileId && context.route.profileId !== context.activeProfileId) {
    try {
      const profile = await getProfile(profileId);
      const name = String(profile?.display_name ?? "").trim() || translate("profiles.untitled");
      section.querySelector("h2").after(el("p", "note records-for-profile", translate("records.forProfile", { profile: name })));
    } catch {
      // Without the profile's name the note is left out.
    }
  }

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
  const note = el("p", "records-note");
  section.append(filters, note);

  const [types, signers, profile] = await Promise.all([
    readOr(listTypes(profileId, true), []),
    readOr(listSigners(profileId), []),
    readOr(getProfile(profileId), null),
  ]);
  const state = {
    sort: null,
    // The loaded row table and the rows of it the chips keep.
    table: readRowTable(null),
    rows: [],
    // The sorts of the current rows by column (see orderOf), made when the
    // whole list comes (numbers) or while the screen is idle after it
    // (the others), or at the first sort by a column still missing.
    sorts: new Map(),
    // Whether the rows are the whole list, not only its first page.
    whole: false,
    issuedOnly: false,
    expiring: false,
    typeNames: new Map(types.map((type) => [type.id, type.name])),
    signers,
    digits: new Map(),
    // Dates read as the profile prints them; sorting keeps the ISO text.
    dateStyle: profile?.date_style ?? "ymd",
  };

  const wrap = el("div", "table-wrap");
  const table = el("table", "data-table records-table");
  table.setAttribute("aria-label", translate("nav.records"));
  const head = el("thead");
  const headRow = el("tr");
  head.append(headRow);
  const body = el("tbody");
  table.append(head, body);
  wrap.append(table);
  const emptyText = el("p", "data-table-empty", translate("records.noMatch"));
  emptyText.hidden = true;
  // The documents come first and the report cards after them. The list
  // scrolls in its own box, so the cards stay within reach however many
  // rows have been drawn.
  const register = registerCard(profileId);
  section.append(wrap, emptyText, summaryCard(profileId), register.element);

  // How many rows reach from the top of the list to the foot of its box as
  // it is scrolled now, read before anything changes it.
  function rowsInView() {
    const rows = body.rows;
    if (rows.length === 0 || wrap.clientHeight === 0) return slice.first;
    // Rows stand in the table in order: the first one whose top lies past
    // the foot is found by halving.
    const foot = wrap.scrollTop + wrap.clientHeight;
    let low = 0;
    let high = rows.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (rows[middle].offsetTop < foot) low = middle + 1;
      else high = middle;
    }
    return Math.min(rows.length, low + 1);
  }

  function sortBy(key) {
    // Laying the new rows out is most of what a sort costs: the rows the
    // user can see are drawn at once, in the new order, and those below
    // them as the table comes near them, as in scrolling.
    const inView = state.whole ? rowsInView() : 0;
    state.sort = nextSort(state.sort, key);
    drawHeader();
    // A first page is not sorted: the whole list is drawn sorted when it
    // comes.
    if (!state.whole) return;
    drawBody(inView, 1);
  }

  // The header cells are made once; a sort only marks them anew, so that
  // the table keeps its head's boxes and only its body is laid out again.
  const headers = recordColumns.map((column) => {
    const header = translate(column.header);
    const th = el("th", column.numeric ? "sortable num" : "sortable", header);
    th.scope = "col";
    th.tabIndex = 0;
    th.title = translate("records.sortBy", { column: header.toLocaleLowerCase() });
    const arrow = el("span", "sort-arrow");
    arrow.setAttribute("aria-hidden", "true");
    th.addEventListener("click", () => sortBy(column.key));
    th.addEventListener("keydown", (event) => {
      if (event.key !== "Enter" && event.key !== " ") return;
      event.preventDefault();
      sortBy(column.key);
    });
    headRow.append(th);
    return { key: column.key, th, arrow };
  });
  const pdfHeader = el("th", undefined, translate("records.col.pdf"));
  pdfHeader.scope = "col";
  // The arrows are laid out, unseen, with the first rows: finding a font
  // for them is work the first click on a header would otherwise pay, and
  // at a hundred thousand rows it is what made that click the slowest.
  const arrows = el("span", "sr-only", " ↑ ↓");
  arrows.setAttribute("aria-hidden", "true");
  pdfHeader.append(arrows);
  headRow.append(pdfHeader);

  function drawHeader() {
    for (const { key, th, arrow } of headers) {
      const sorted = state.sort?.key === key;
      th.setAttribute("aria-sort", sorted ? (state.sort.direction === "asc" ? "ascending" : "descending") : "none");
      th.classList.toggle("is-sorted", sorted);
      if (sorted) {
        arrow.textContent = state.sort.direction === "asc" ? " ↑" : " ↓";
        th.append(arrow);
      } else {
        arrow.remove();
      }
    }
  }

  const openDocument = (doc) => context.navigate({ name: "document", id: doc.id, profileId: doc.profile_id ?? profileId });

  async function openPdfOf(viewRow, target) {
    await withBusy(target, async () => {
      try {
        const { notice } = await openIssuedPdf(viewRow.doc.id);
        const kind = notice.level === "info" ? "info" : "error";
        showStatus(note, notice.text, kind);
        showToast(notice.text, kind);
      } catch (error) {
        const text = translate("records.openPdfFailed", { number: viewRow.number, reason: String(error) });
        showStatus(note, text, "error");
        showToast(text, "error");
      }
    });
  }

  // One listener for the whole body: a list of thousands of rows would
  // otherwise carry three listeners a row.
  const rowViews = new WeakMap();
  body.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const tr = target?.closest("tr");
    const viewRow = tr ? rowViews.get(tr) : undefined;
    if (!viewRow) return;
    const open = target.closest(".row-open-pdf");
    if (open) {
      openPdfOf(viewRow, open);
      return;
    }
    if (target.closest("a")) event.preventDefault();
    openDocument(viewRow.doc);
  });

  // Every row is a copy of one model row whose texts are then filled in:
  // copying a row is cheaper than making its dozen nodes one by one.
  function rowModel() {
    const model = document.createElement("tr");
    model.className = "row-link";
    model.title = translate("records.openTip");
    for (const className of ["", "", "wrap", "", "", "", "wrap", "num", "", ""]) {
      const td = model.insertCell();
      if (className) td.className = className;
    }
    const link = el("a");
    link.href = "#";
    model.cells[0].append(link);
    model.cells[7].append(isolated(""));
    model.cells[8].append(el("span", "status-pill"));
    const openPdf = el("button", "row-open-pdf", translate("records.openPdf"));
    openPdf.type = "button";
    openPdf.title = translate("records.openPdfTip");
    return { row: model, openPdf, pills: new Map() };
  }

  function tableRow(viewRow, model) {
    const tr = model.row.cloneNode(true);
    rowViews.set(tr, viewRow);
    const cells = tr.cells;
    const dash = (value) => (value === "" ? "—" : value);
    cells[0].firstChild.textContent = viewRow.number;
    cells[1].textContent = viewRow.type;
    cells[2].textContent = viewRow.party;
    const styled = (iso) => styledDateText(iso, state.dateStyle);
    cells[3].textContent = styled(viewRow.issue);
    cells[4].textContent = dash(styled(viewRow.due));
    cells[5].textContent = dash(styled(viewRow.valid));
    cells[6].textContent = dash(viewRow.signer);
    cells[7].firstChild.textContent = viewRow.totalMinor === null
      ? "—"
      : moneyText(viewRow.totalMinor, state.digits.get(viewRow.currency) ?? 2, viewRow.currency);
    if (!model.pills.has(viewRow.status)) model.pills.set(viewRow.status, pillText(viewRow.status));
    const pill = cells[8].firstChild;
    pill.className = `status-pill pill-${viewRow.status}`;
    pill.textContent = model.pills.get(viewRow.status);
    if (viewRow.doc.status !== "draft" && !viewRow.doc.duplicate_flag) {
      const open = model.openPdf.cloneNode(true);
      open.setAttribute("aria-label", openPdfLabel(viewRow.number));
      cells[9].append(open);
    }
    return tr;
  }

  // The rows drawn so far; a sort draws as many again, in the new order.
  let slices = { drawn: 0 };

  const keysOf = (rows, key) => columnKeys({ texts: state.table.texts, rows }, key, state);

  // A row becomes a record and a view only when it is drawn. Sorted, the
  // list drawn is the rows' places in their new order. At least `drawn`
  // rows are drawn at once, and at least `atLeast`.
  function drawBody(drawn = 0, atLeast = slice.first) {
    const { sort, rows } = state;
    const model = rowModel();
    const makeRow = (v) => tableRow(rowView(readRow(state.table, v), state), model);
    const options = { ...slice, first: Math.max(atLeast, drawn) };
    if (sort) {
      slices = drawInSlices(body, orderOf(sort.key, sort.direction), (place) => makeRow(rows[place]), options);
    } else {
      slices = drawInSlices(body, rows, makeRow, options);
    }
    const none = rows.length === 0;
    emptyText.hidden = !none;
    table.hidden = none;
    wrap.hidden = none;
  }

  // The places of the current rows in a column's order, made once: the
  // column's sort keys, and from them its order each way.
  function orderOf(key, direction) {
    let sorted = state.sorts.get(key);
    if (!sorted) {
      sorted = { keys: keysOf(state.rows, key), orders: new Map() };
      state.sorts.set(key, sorted);
    }
    if (!sorted.orders.has(direction)) sorted.orders.set(direction, sortOrder(sorted.keys, direction));
    return sorted.orders.get(direction);
  }

  // Each column's ascending order is made while the screen is idle after a
  // load, one column at a time, so that a click on a header only draws;
  // first the way back of the orders made with the whole list, which a
  // second click on their header would otherwise make.
  function prepareSorts(rows) {
    const orders = [["number", "desc"], ["party", "desc"], ...recordColumns.map((column) => [column.key, "asc"])];
    const next = () => {
      if (state.rows !== rows) return;
      const order = orders.shift();
      if (order === undefined) return;
      orderOf(...order);
      whenIdle(idleWait, next);
    };
    whenIdle(idleWait, next);
  }

  // The screen's currency digits for the codes of `kept` it has not met.
  async function learnDigits(loaded, kept) {
    const currencies = new Set();
    for (const v of kept) currencies.add(v[at.currency]);
    for (const code of [...currencies].map((place) => loaded.texts[place])) {
      if (state.digits.has(code)) continue;
      try {
        const digits = await currencyDigits(code);
        if (typeof digits === "number") state.digits.set(code, digits);
      } catch {
        // Two digits until the code is asked again at the next load.
      }
    }
  }

  // Shows a loaded row table: the whole list, or its first page while the
  // rest is on its way (the table is then marked busy, a sort waits for
  // the whole list, and a first page the chips empty changes nothing yet).
  // Answers whether the rows shown changed.
  async function show(loaded, mine, whole, keepDrawn = false) {
    const kept = narrowRows(loaded, state, localDateText());
    await learnDigits(loaded, kept);
    if (mine !== loads) return false;
    if (whole) {
      table.removeAttribute("aria-busy");
    } else {
      table.setAttribute("aria-busy", "true");
      if (kept.length === 0) return false;
    }
    state.table = loaded;
    state.rows = kept;
    state.sorts = new Map();
    state.whole = whole;
    emptyText.textContent = state.expiring
      ? translate("records.noneExpiring", { days: expiringDays })
      : translate("records.noMatch");
    // The whole list after its first page keeps the rows drawn so far.
    drawBody(keepDrawn ? slices.drawn : 0);
    if (whole) {
      // The orders by number and by party come with the whole list: each
      // number is a text of its own, so its keys take longest to work out,
      // and the party is what a list of customers' documents is most often
      // sorted by next; with the redraw, either would keep a click waiting
      // past a tenth of a second. The other columns follow when idle.
      orderOf("number", "asc");
      orderOf("party", "asc");
      prepareSorts(kept);
    }
    return true;
  }

  let loads = 0;
  async function load() {
    const mine = ++loads;
    const filter = {};
    const query = search.value.trim();
    if (query !== "") filter.query = query;
    if (statusSelect.value !== "") filter.status = statusSelect.value;
    // The compact rows of every matching document: the screen sorts and
    // narrows them here and draws only the slices scrolled to. A long list
    // takes a while to come and be read, so its first page is asked for
    // and drawn first, unless a sort needs every row to show any.
    const before = { table: state.table, rows: state.rows, sorts: state.sorts, whole: state.whole };
    let drawnFirst = false;
    await firstPageThenWhole({
      first: state.sort ? 0 : firstPage,
      ask: async (limit) => readRowTable(await listDocumentRows(profileId, filter, limit)),
      count: (loaded) => loaded.rows.length,
      stale: () => mine !== loads,
      showFirst: async (head, whole) => {
        drawnFirst = await show(head, mine, whole);
      },
      // A reload whose first page was drawn goes back to the table it
      // replaced; the first load fails the screen.
      wholeFailed: () => {
        if (!drawnFirst || !before.whole) return;
        Object.assign(state, before);
        table.removeAttribute("aria-busy");
        drawBody(slices.drawn);
      },
      showWhole: (loaded) => show(loaded, mine, true, drawnFirst),
    });
  }
  // A failed reload keeps the table as it was.
  const reload = () => load().catch(() => {});

  search.addEventListener("input", reload);
  statusSelect.addEventListener("change", reload);
  function toggle(target, flag) {
    state[flag] = !state[flag];
    target.setAttribute("aria-pressed", state[flag] ? "true" : "false");
    target.classList.toggle("is-on", state[flag]);
  }
  issuedChip.addEventListener("click", () => {
    toggle(issuedChip, "issuedOnly");
    statusSelect.value = "";
    statusSelect.disabled = state.issuedOnly;
    reload();
  });
  expiringChip.addEventListener("click", () => {
    toggle(expiringChip, "expiring");
    reload();
  });

  drawHeader();
  view.append(section);
  if (context.takeHandOver?.("register-focus")) register.bringForward();
  await load();
}

registerScreen("records", drawRecordsScreen);

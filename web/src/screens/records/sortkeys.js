// The sort keys of the records list: one small whole number per row that
// orders a column as the collator would, worked out so that a hundred
// thousand rows sort in milliseconds, and the row order those keys give.

const textOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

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

// A stand-in for the page's bridge to the program, swapped in by the test
// build. It answers commands from fixtures, records every call, can hold an
// answer back or fail it, and plays the program's side of events, dialogs,
// file drops and close requests. Commands and keys the real frame would
// refuse are refused here with the frame's own words, so a client mistake
// fails the test that makes it.

import { valueBoxes } from "../src/core/blockfields.js";
import commandTable from "../src/core/commands.generated.js";
import { localDateText } from "../src/core/dates.js";
import { CommandRejection } from "../src/core/rejection.js";
import { after, nextTask } from "../src/core/scheduler.js";
import { documentOrderOf, orderKeyOf, pageOfOrder } from "./fake-pages.js";

// Keys the program takes as null that the page always fills, so the fake
// refuses null there: the page sends a layout's language in every call.
export const nullNeverSent = Object.freeze({
  preset_layout: Object.freeze(["lang"]),
});

// The program's commands as the generated client knows them, less the nulls
// the page never sends. A listed key that the program no longer takes as
// null is a stale rule, and fails every test that makes a fake.
function pageCommands() {
  const { commands, refusals } = commandTable();
  const out = {};
  for (const [name, { keys, nullable }] of Object.entries(commands)) {
    out[name] = { keys, nullable: nullable.filter((key) => !nullNeverSent[name]?.includes(key)) };
  }
  for (const [name, keys] of Object.entries(nullNeverSent)) {
    for (const key of keys) {
      if (!commands[name]?.nullable.includes(key)) {
        throw new Error(`fake bridge: \`${name}\` lists \`${key}\` as a null never sent, but the program does not take null there`);
      }
    }
  }
  return { commands: out, refusals };
}

const fill = (form, command, key = "") => form.replaceAll("{command}", command).replaceAll("{key}", key);

// The frame's own refusals, worded as the back end words them (the generated
// table carries its words), so a client mistake fails a screen test with the
// text the real window would show. After the key and the command, the
// frame's reason for a null names the type its decoder expected; the fake,
// which knows no types, says "expected a value". An unknown key and a batch
// list with both or neither source are refused by the fake alone: the frame
// passes them on, and the page sends neither.
export function frameRefusal(name, args, { commands, refusals } = pageCommands()) {
  const spec = commands[name];
  if (!spec) return fill(refusals.notFound, name);
  if (args === null || typeof args !== "object" || Array.isArray(args)) {
    return `invalid args for command \`${name}\`: the arguments are not an object`;
  }
  for (const key of spec.keys) {
    if (!Object.hasOwn(args, key)) return fill(refusals.missingKey, name, key);
    if (args[key] === null && !spec.nullable.includes(key)) {
      return `${fill(refusals.badKey, name, key)}invalid type: null, expected a value`;
    }
    if (args[key] === undefined) return `${fill(refusals.badKey, name, key)}undefined is not JSON`;
  }
  if (name === "read_batch_list" && (args.path === null) === (args.text === null)) {
    return "invalid args for command `read_batch_list`: give exactly one of `path` and `text`";
  }
  for (const key of Object.keys(args)) {
    if (!spec.keys.includes(key)) return `${fill(refusals.badKey, name, key)}unknown key ${key}`;
  }
  return null;
}

const clone = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// The real bridge hands the page each answer as JSON text, parsed once per
// call; an answer kept as its text and parsed per call costs the page the
// same, and a test that changes what it got cannot change the next answer.
const answerTexts = new WeakMap();
function answerOf(entry) {
  if (!answerTexts.has(entry)) answerTexts.set(entry, JSON.stringify(entry.result));
  const text = answerTexts.get(entry);
  return text === undefined ? undefined : JSON.parse(text);
}

// The briefs each short list keeps, from the whole brief list in its order.
// The latest documents are those on the dates of the `count` newest.
const shortLists = {
  list_latest_documents: (briefs, { count }) => {
    if (count === 0) return [];
    const dates = briefs.map((b) => b.issue_date).sort().reverse();
    const from = count <= dates.length ? dates[count - 1] : "";
    return briefs.filter((b) => b.issue_date >= from);
  },
  // What a credit note may correct: an issued or sent invoice of its currency.
  list_credit_candidates: (briefs, { currency, creditNoteId }) =>
    briefs.filter(
      (b) => b.id !== creditNoteId && (b.status === "issued" || b.status === "sent") && b.purpose === "sales" &&
        b.currency === currency,
    ),
  list_linked_credit_notes: (briefs, { documentId }) =>
    briefs.filter(
      (b) => b.purpose === "credit" && b.original_doc_id === documentId && (b.status === "issued" || b.status === "sent"),
    ),
};

// What a layout prints of a document's own fields, as the program's
// `printed_fields` answers: a drawn meta block listing the field (an
// estimate's always prints its validity), a drawn title, custom or page
// number text or a band naming its token (a custom block's second-language
// text too), a drawn signature block. Drawn: not hidden, and a block placed
// after the line table only with a visible one. check-fixtures.mjs holds it
// to the program's answer for every layout of the fixtures.
const textKinds = ["title", "custom", "page_number"];
const tokenNames = (text) => [...String(text ?? "").matchAll(/\{\{([A-Za-z0-9_]+)\}\}/g)].map((m) => m[1]);
export function printedFieldsOf(layout, purpose) {
  const blocks = Array.isArray(layout?.blocks) ? layout.blocks : [];
  const table = blocks.some((b) => b.kind === "line_table" && !b.hidden);
  const drawn = blocks.filter((b) => !b.hidden && (!b.anchor || table));
  const inText = (block, name) =>
    tokenNames(block.props?.text).includes(name) ||
    (block.kind === "custom" && Boolean(layout.second_lang) && tokenNames(layout.second_texts?.[block.id]).includes(name));
  const prints = (name) =>
    drawn.some((b) => (b.kind === "meta"
      ? (b.props?.fields ?? []).includes(name) || (purpose === "estimate" && name === "valid_until")
      : textKinds.includes(b.kind) && inText(b, name))) ||
    [layout?.header, layout?.footer].some((band) => band?.h_pt > 0 && tokenNames(band.text).includes(name));
  // Every value typed in a box, by name in the program's (sorted) order.
  const names = valueBoxes.map((box) => box.name).sort();
  return {
    fields: Object.fromEntries(names.map((name) => [name, prints(name)])),
    signature: drawn.some((b) => b.kind === "signature"),
  };
}

function sameJson(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

// Answers the program derives from another one. `list_document_briefs` is
// `list_documents` with the members short lists read, so a test that gives
// whole rows gives these too, and the short lists are the briefs the back
// end picks from them (`shortLists`); a paged command with a limit answers the head
// of the same list without one, so a fixture names the list and the limit
// only cuts it (unless a fixture names the limit too).
const briefMembers = ["id", "doc_type_id", "number_text", "status", "purpose"];
function briefOf(row) {
  const brief = {};
  for (const key of briefMembers) if (row[key] !== undefined) brief[key] = row[key];
  return {
    ...brief,
    party: { name: row.party?.name ?? "" },
    currency: row.currency,
    issue_date: row.issue_date,
    ...(row.original_doc_id === undefined ? {} : { original_doc_id: row.original_doc_id }),
    derived_status: row.derived_status,
    total_minor: row.total_minor ?? null,
  };
}
// The paged commands, each with a copy of its answer whose rows are cut to
// a limit (the shared texts stay whole, as the program may keep them).
const pagedAnswers = {
  list_document_rows: (whole, limit) => (Array.isArray(whole?.rows) ? { ...whole, rows: whole.rows.slice(0, limit) } : undefined),
  home_overview: (whole, limit) => (Array.isArray(whole?.open?.rows)
    ? { ...whole, open: { ...whole.open, rows: whole.open.rows.slice(0, limit) } }
    : undefined),
};
function withoutLimit(name, args) {
  if (!Object.hasOwn(pagedAnswers, name) || !args || !Object.hasOwn(args, "limit")) return args;
  const { limit, ...rest } = args;
  return rest;
}
// The head is cut from the answer as given and travels as its own text, so
// that reading it costs what reading the program's shorter answer costs.
function headOf(name, args, entry) {
  const cut = Object.hasOwn(pagedAnswers, name) && typeof args?.limit === "number";
  const head = cut ? pagedAnswers[name](entry.result, args.limit) : undefined;
  return head === undefined ? answerOf(entry) : JSON.parse(JSON.stringify(head));
}

export function createFakeBridge() {
  const program = pageCommands();
  const calls = [];
  const fixtureAnswers = [];
  const overrides = new Map();
  const delays = new Map();
  const held = new Map();
  const listeners = new Map();
  const closeHandlers = [];
  const dropHandlers = [];
  const dialogAnswers = { open: [], save: [] };
  const dialogCalls = [];
  const windowLog = [];
  // Calls on their way to an answer; a held call counts only once released.
  let answering = 0;
  let quiet = [];
  const settle = () => {
    answering -= 1;
    if (answering > 0) return;
    for (const wake of quiet) wake();
    quiet = [];
  };

  const documentOrders = new WeakMap();
  // A failed entry {error, kind, detail?} rejects as the real bridge does.
  const refusalOf = (entry) => new CommandRejection(entry.error, entry.kind ?? null, entry.detail ?? null);

  function answerFor(name, args) {
    if (overrides.has(name)) return overrides.get(name);
    const entries = fixtureAnswers.filter((entry) => entry.cmd === name);
    const named = (asked) => entries.find((entry) => entry.args !== undefined && sameJson(entry.args, asked));
    const exact = named(args) ?? named(withoutLimit(name, args));
    return exact ?? entries.find((entry) => entry.args === undefined) ?? entries[0];
  }

  // A records page is cut from the whole list of the same search and
  // status (a fixture or an answer the test gave), shown with the types and
  // signers the fake answers.
  function documentPage({ profileId, page }) {
    const filter = {};
    if (typeof page.query === "string") filter.query = page.query;
    if (typeof page.status === "string") filter.status = page.status;
    const whole = answerFor("list_document_rows", { profileId, filter });
    if (!whole) throw new CommandRejection("not built yet: no fixture answers `list_document_rows`");
    if (Object.hasOwn(whole, "error")) throw refusalOf(whole);
    const listOf = (command) => {
      const entry = answerFor(command, { profileId });
      return entry && !Object.hasOwn(entry, "error") && Array.isArray(entry.result) ? entry.result : [];
    };
    const shown = { typeNames: new Map(listOf("list_types").map((type) => [type.id, type.name])), signers: listOf("list_signers") };
    const today = localDateText();
    // An answer given is not changed in place (its text is kept once, as
    // answerOf keeps it), so each of its orders is worked out once, as the
    // program's indexes are: the pages of one order are cut from it.
    if (!documentOrders.has(whole)) documentOrders.set(whole, { whole: answerOf(whole), orders: new Map() });
    const known = documentOrders.get(whole);
    const key = orderKeyOf(page, shown, today);
    if (!known.orders.has(key)) known.orders.set(key, documentOrderOf(known.whole, page, shown, today));
    const answer = pageOfOrder([...(known.whole?.texts ?? [])], known.orders.get(key), page);
    answer.page.rows = structuredClone(answer.page.rows);
    return answer;
  }

  // A page of home's open list is cut from the open rows of the
  // `home_overview` answer for the profile (a fixture or an answer given).
  // The page goes on from the row with the id `after` (the first row with
  // none); an id the list does not hold is refused, as the back end does.
  function homeOpenPage({ profileId, after, limit }) {
    const whole = answerFor("home_overview", { profileId });
    if (!whole) throw "not built yet: no fixture answers `home_overview`";
    if (Object.hasOwn(whole, "error")) throw whole.error;
    const open = answerOf(whole)?.open ?? { texts: [], rows: [] };
    const rows = open.rows ?? [];
    const from = after === null || after === undefined ? 0 : rows.findIndex((row) => row[0] === after) + 1;
    if (from === 0 && after !== null && after !== undefined) throw "not found";
    return { total: rows.length, page: { texts: open.texts ?? [], rows: rows.slice(from, from + limit) } };
  }

  async function invokeCommand(name, args = {}) {
    const call = { name, args: clone(args) };
    calls.push(call);
    const refusal = frameRefusal(name, args, program);
    if (refusal) throw new CommandRejection(refusal);
    const wait = delays.get(name);
    if (wait === "hold") {
      await new Promise((release) => {
        if (!held.has(name)) held.set(name, []);
        held.get(name).push(release);
      });
    }
    answering += 1;
    try {
      // A delay in milliseconds runs on the page's clock, so driven time drives it too.
      if (wait && wait !== "hold") await new Promise((resolve) => after(wait, resolve));
      const shortList = shortLists[name];
      if ((name === "list_document_briefs" || shortList) && !overrides.has(name)) {
        const whole = answerFor("list_documents", { profileId: args.profileId, filter: {} });
        if (whole) {
          if (Object.hasOwn(whole, "error")) throw refusalOf(whole);
          const briefs = answerOf(whole).map(briefOf);
          return shortList ? shortList(briefs, args) : briefs;
        }
      }
      if (name === "printed_fields" && !overrides.has(name)) return printedFieldsOf(args.layout, args.purpose);
      if (name === "list_document_page" && !overrides.has(name) && !answerFor(name, args)) return documentPage(args);
      if (name === "home_open_page" && !overrides.has(name) && !answerFor(name, args)) return homeOpenPage(args);
      const entry = answerFor(name, args);
      if (!entry) throw new CommandRejection(`not built yet: no fixture answers \`${name}\``);
      if (Object.hasOwn(entry, "error")) throw refusalOf(entry);
      return headOf(name, args, entry);
    } finally {
      settle();
    }
  }

  return {
    calls,
    dialogCalls,
    windowLog,
    // The bridge's own surface, as the page imports it.
    bridge: {
      invokeCommand,
      async listen(event, handler) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(handler);
        return () => listeners.get(event)?.delete(handler);
      },
      unlisten(event, handler) {
        listeners.get(event)?.delete(handler);
      },
      currentWindow: {
        async onCloseRequested(handler) {
          closeHandlers.push(handler);
          return () => {
            const at = closeHandlers.indexOf(handler);
            if (at >= 0) closeHandlers.splice(at, 1);
          };
        },
        async destroy() {
          windowLog.push("destroy");
        },
      },
      currentWebview: {
        async onDragDropEvent(handler) {
          dropHandlers.push(handler);
          return () => {
            const at = dropHandlers.indexOf(handler);
            if (at >= 0) dropHandlers.splice(at, 1);
          };
        },
      },
      dialog: {
        async open(options) {
          dialogCalls.push({ kind: "open", options: clone(options) });
          return dialogAnswers.open.length ? dialogAnswers.open.shift() : null;
        },
        async save(options) {
          dialogCalls.push({ kind: "save", options: clone(options) });
          return dialogAnswers.save.length ? dialogAnswers.save.shift() : null;
        },
      },
    },
    // What a test steers.
    installFixtures(fixtures) {
      for (const fixture of fixtures) {
        for (const entry of fixture.answers ?? []) {
          if (!program.commands[entry.cmd]) throw new Error(`fixture ${fixture.name}: unknown command ${entry.cmd}`);
          fixtureAnswers.push(entry);
        }
      }
    },
    // The answer is taken as it is now, as the program would send it.
    answer(name, result) {
      const entry = { result };
      answerOf(entry);
      overrides.set(name, entry);
    },
    // `kind` is the program's kind of the error and `detail` its data, as
    // the real frame gives them.
    fail(name, error, kind = null, detail = null) {
      overrides.set(name, { error, kind, detail });
    },
    reset(name) {
      overrides.delete(name);
      delays.delete(name);
    },
    // A number of milliseconds, or "hold" to keep the answer until release().
    delay(name, wait) {
      delays.set(name, wait);
    },
    release(name) {
      delays.delete(name);
      for (const go of held.get(name) ?? []) go();
      held.delete(name);
    },
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(clone(payload));
    },
    listening(event) {
      return listeners.get(event)?.size ?? 0;
    },
    queueDialogAnswer(kind, value) {
      dialogAnswers[kind].push(value);
    },
    drop(phase, paths, position) {
      for (const handler of [...dropHandlers]) handler({ type: phase, paths, position });
    },
    // Runs the close handlers as the window would; answers whether the close
    // went ahead (no handler prevented it).
    async requestClose() {
      let prevented = false;
      const event = { preventDefault: () => (prevented = true) };
      for (const handler of [...closeHandlers]) await handler(event);
      if (!prevented) windowLog.push("destroy");
      return !prevented;
    },
    // Answers once every call made is answered, held ones apart, and the
    // page has run what those answers started: a test waits on this instead
    // of a sleep before it checks that nothing more happened.
    async idle() {
      for (;;) {
        if (answering > 0) await new Promise((wake) => quiet.push(wake));
        await nextTask();
        if (answering === 0) return;
      }
    },
    callsOf(name) {
      return calls.filter((call) => call.name === name);
    },
  };
}

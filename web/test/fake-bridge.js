// A stand-in for the page's bridge to the program, swapped in by the test
// build. It answers commands from fixtures, records every call, can hold an
// answer back or fail it, and plays the program's side of events, dialogs,
// file drops and close requests. Commands and keys the real frame would
// refuse are refused here with the frame's own words, so a client mistake
// fails the test that makes it.

import { after, nextTask } from "../src/scheduler.js";
import { commandContract, contractRefusal } from "./contract.js";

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

function sameJson(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

// Answers the program derives from another one. `list_document_briefs` is
// `list_documents` with the members short lists read, so a test that gives
// whole rows gives these too; a paged command with a limit answers the head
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

  function answerFor(name, args) {
    if (overrides.has(name)) return overrides.get(name);
    const entries = fixtureAnswers.filter((entry) => entry.cmd === name);
    const named = (asked) => entries.find((entry) => entry.args !== undefined && sameJson(entry.args, asked));
    const exact = named(args) ?? named(withoutLimit(name, args));
    return exact ?? entries.find((entry) => entry.args === undefined) ?? entries[0];
  }

  async function invokeCommand(name, args = {}) {
    const call = { name, args: clone(args) };
    calls.push(call);
    const refusal = contractRefusal(name, args);
    if (refusal) throw refusal;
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
      if (name === "list_document_briefs" && !overrides.has(name)) {
        const whole = answerFor("list_documents", { profileId: args.profileId, filter: {} });
        if (whole) {
          if (Object.hasOwn(whole, "error")) throw whole.error;
          return answerOf(whole).map(briefOf);
        }
      }
      const entry = answerFor(name, args);
      if (!entry) throw `not built yet: no fixture answers \`${name}\``;
      if (Object.hasOwn(entry, "error")) throw entry.error;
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
          if (!commandContract[entry.cmd]) throw new Error(`fixture ${fixture.name}: unknown command ${entry.cmd}`);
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
    fail(name, error) {
      overrides.set(name, { error });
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

// The records screen: every document of one profile, searchable, filtered
// by status, narrowed to what is issued or expires soon, sortable by any
// column, with each issued document's PDF one click away. The Summary and
// Register cards follow the list. The screen loads the list and hands it
// to its cards: the filters (recordsfilters.js) and the list itself
// (recordslist.js); its rules are in recordrules.js, its sort keys in
// sortkeys.js.

import { currencyDigits, getProfile, listDocumentRows, listSigners, listTypes } from "./client.js";
import { firstPageThenWhole } from "./datatable.js";
import { localDateText } from "./dates.js";
import { currencyCodes, emptyListText, narrowRows, readRowTable } from "./recordrules.js";
import { mountRecordFilters } from "./recordsfilters.js";
import { mountRecordList, slice } from "./recordslist.js";
import { registerCard, summaryCard } from "./reports.js";
import { registerScreen } from "./shell.js";
import { translate } from "./text.js";
import { makeScreenIntro } from "./widgets.js";
import { el } from "./dom.js";

// The rows of a list's first page, asked for before the whole list.
const firstPage = slice.first;

async function readOr(promise, fallback) {
  try {
    return (await promise) ?? fallback;
  } catch {
    return fallback;
  }
}

// The note naming the profile whose records show, when it is not the
// active one; left out without the profile's name.
async function addProfileNote(section, profileId) {
  try {
    const profile = await getProfile({ id: profileId });
    const name = String(profile?.display_name ?? "").trim() || translate("profiles.untitled");
    section.querySelector("h2").after(el("p", "note records-for-profile", translate("records.forProfile", { profile: name })));
  } catch {
    // Without the profile's name the note is left out.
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
    await addProfileNote(section, profileId);
  }

  const filters = mountRecordFilters(section, { onChange: () => reload() });
  const note = el("p", "records-note");
  section.append(note);

  const [types, signers, profile] = await Promise.all([
    readOr(listTypes({ profileId, includeArchived: true }), []),
    readOr(listSigners({ profileId }), []),
    readOr(getProfile({ id: profileId }), null),
  ]);
  // The currency digits met so far, filled in as the list's codes are asked.
  const digits = new Map();
  const list = mountRecordList(section, {
    profileId,
    navigate: (route) => context.navigate(route),
    note,
    typeNames: new Map(types.map((type) => [type.id, type.name])),
    signers,
    digits,
    // Dates read as the profile prints them; sorting keeps the ISO text.
    dateStyle: profile?.date_style ?? "ymd",
  });
  // The documents come first and the report cards after them. The list
  // scrolls in its own box, so the cards stay within reach however many
  // rows have been drawn.
  const register = registerCard(profileId);
  section.append(summaryCard(profileId), register.element);

  // The screen's currency digits for the codes of `kept` it has not met.
  async function learnDigits(loaded, kept) {
    for (const code of currencyCodes(loaded, kept)) {
      if (digits.has(code)) continue;
      try {
        const found = await currencyDigits({ code });
        if (typeof found === "number") digits.set(code, found);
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
    const narrowing = filters.narrowing();
    const kept = narrowRows(loaded, narrowing, localDateText());
    await learnDigits(loaded, kept);
    if (mine !== loads) return false;
    list.update({ busy: !whole });
    if (!whole && kept.length === 0) return false;
    // The whole list after its first page keeps the rows drawn so far.
    list.update({
      emptyText: emptyListText(narrowing.expiring),
      table: loaded, rows: kept, sorts: new Map(), whole, keepDrawn, prepare: whole,
    });
    return true;
  }

  let loads = 0;
  async function load() {
    const mine = ++loads;
    const filter = filters.filter();
    // The compact rows of every matching document: the screen sorts and
    // narrows them here and draws only the slices scrolled to. A long list
    // takes a while to come and be read, so its first page is asked for
    // and drawn first, unless a sort needs every row to show any.
    const before = list.snapshot();
    let drawnFirst = false;
    await firstPageThenWhole({
      first: list.sorted ? 0 : firstPage,
      ask: async (limit) => readRowTable(await listDocumentRows({ profileId, filter, limit })),
      count: (loaded) => loaded.rows.length,
      stale: () => mine !== loads,
      showFirst: async (head, whole) => {
        drawnFirst = await show(head, mine, whole);
      },
      // A reload whose first page was drawn goes back to the table it
      // replaced; the first load fails the screen.
      wholeFailed: () => {
        if (!drawnFirst || !before.whole) return;
        list.update({ ...before, busy: false, keepDrawn: true });
      },
      showWhole: (loaded) => show(loaded, mine, true, drawnFirst),
    });
  }
  // A failed reload keeps the table as it was.
  const reload = () => load().catch(() => {});

  view.append(section);
  if (context.takeHandOver?.("register-focus")) register.bringForward();
  await load();
}

registerScreen("records", drawRecordsScreen);

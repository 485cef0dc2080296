// The records screen: every document of one profile, searchable, filtered
// by status, narrowed to what is issued or expires soon, sortable by any
// column, with each issued document's PDF one click away. The Summary and
// Register cards follow the list. The screen is made of its cards: the
// filters (recordsfilters.js) and the list itself (recordslist.js), which
// asks the back end for the list a page at a time; its rules are in
// recordrules.js.

import { currencyDigits, getProfile, listSigners, listTypes } from "../../core/client.js";
import { currencyCodes, emptyListText } from "./recordrules.js";
import { mountRecordFilters } from "./recordsfilters.js";
import { mountRecordList } from "./recordslist.js";
import { registerCard, summaryCard } from "./reports.js";
import { translate } from "../../core/text.js";
import { makeScreenIntro } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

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
  // The screen's currency digits for the codes of `rows` it has not met.
  async function learnDigits(rows) {
    for (const code of currencyCodes(rows)) {
      if (digits.has(code)) continue;
      try {
        const found = await currencyDigits({ code });
        if (typeof found === "number") digits.set(code, found);
      } catch {
        // Two digits until the code is asked again at the next load.
      }
    }
  }
  const list = mountRecordList(section, {
    profileId,
    navigate: (route) => context.navigate(route),
    note,
    typeNames: new Map(types.map((type) => [type.id, type.name])),
    signers,
    digits,
    // Dates read as the profile prints them.
    dateStyle: profile?.date_style ?? "ymd",
    choice: () => filters.choice(),
    learnDigits,
  });
  // The documents come first and the report cards after them. The list
  // scrolls in its own box, so the cards stay within reach however many
  // rows have been drawn.
  const register = registerCard(profileId);
  section.append(summaryCard(profileId), register.element);

  // Every change of the search, the status or a chip asks for the list's
  // first page anew; a failed reload keeps the table as it was.
  const load = () => list.load({ emptyText: emptyListText(filters.choice().expiring) });
  const reload = () => load().catch(() => {});

  view.append(section);
  if (context.takeHandOver?.("register-focus")) register.bringForward();
  await load();
}

// The profiles screen (a card per profile with its tiles) and the types
// screen (the types of one profile with their numbering).

import { batchRowAction, drawBatchArea, hasBatchArea } from "./batcharea.js";
import {
  addMissingBuiltinTypes, appBootstrap, currencyDigits, getProfile, listLatestDocuments, listProfiles, listTypes,
  missingBuiltinTypes, setActiveProfile,
} from "../../core/client.js";
import { dataTable, latestDocuments, profileTile, profileTileButton, tableActions } from "../../widgets/datatable.js";
import { moneyText } from "../../core/money.js";
import { newTypeDialog } from "./newtype.js";
import { translate } from "../../core/text.js";
import { introTexts, makeScreenIntro, numberPreview, showStatus, showToast, statusName } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

// Texts of screens built alongside this one, looked up by name.
const sharedText = (family, name, params) => translate(`${family}.${name}`, params);

const isolate = (text) => `\u2066${text}\u2069`;

// ------------------------------------------------------------ types screen

export function typeRowCells(type, profilePaper) {
  const prefix = type.number_prefix ?? "";
  return {
    name: type.name,
    prefix: prefix === "" ? translate("types.noPrefix") : isolate(prefix),
    next: isolate(numberPreview(prefix, type.pad ?? "", type.next_number)),
    paper: type.layout?.paper || profilePaper || "",
  };
}

export function missingBuiltinNames(kinds) {
  const list = Array.isArray(kinds) ? kinds : [];
  if (list.includes("letter") && list.includes("certificate")) return { names: translate("types.nameBoth"), prefixes: "LTR-, CERT-" };
  if (list.length === 1 && list[0] === "certificate") return { names: translate("types.nameCertificate"), prefixes: "CERT-" };
  if (list.length) return { names: translate("types.nameLetter"), prefixes: "LTR-" };
  return undefined;
}

export async function drawTypesScreen(view, profileId, navigate, batchEntry = null) {
  view.replaceChildren();
  const section = el("section", "types-screen");
  section.append(el("h2", undefined, translate("types.title")), makeScreenIntro(introTexts.types));
  view.append(section);
  if (!profileId) {
    section.append(el("p", "note", translate("common.noProfile")));
    return;
  }
  const profile = await getProfile({ id: profileId });
  section.append(el("p", "note", translate("types.forProfile", { profile: profile.display_name || translate("profiles.untitled") })));

  const toolbar = el("div", "toolbar-row");
  const newButton = button(translate("types.new"), "primary", translate("profiles.newTypeTip"));
  const dialogBox = el("div", "new-type-box");
  toolbar.append(newButton);
  section.append(toolbar, dialogBox);
  newButton.addEventListener("click", () => {
    newTypeDialog(dialogBox, profileId, (record) => navigate({ name: "type", id: record.id })).catch((error) => {
      showToast(translate("newtype.failed", { error: String(error) }), "error");
    });
  });

  const missing = await missingBuiltinTypes({ profileId }).catch(() => []);
  const named = missingBuiltinNames(missing);
  if (named) {
    const tip = translate("types.addBuiltinsTip", named);
    const add = button(translate("types.addBuiltins", named), "add-builtins", tip);
    toolbar.append(add);
    const status = el("div", "add-builtins-status");
    section.append(el("p", "note", tip), status);
    add.addEventListener("click", async () => {
      add.disabled = true;
      try {
        const created = await addMissingBuiltinTypes({ profileId });
        const list = Array.isArray(created) ? created : [];
        showToast(list.length
          ? translate("types.addedBuiltins", { names: list.map((type) => type.name).join(", ") })
          : translate("types.addBuiltinsNone"));
        await drawTypesScreen(view, profileId, navigate, batchEntry);
      } catch (error) {
        add.disabled = false;
        const text = translate("types.addBuiltinsFailed", { names: named.names, error: String(error) });
        const p = el("p");
        status.replaceChildren(p);
        showStatus(p, text, "error");
        showToast(text, "error");
      }
    });
  }

  const tableArea = el("div", "types-table-area");
  const batchArea = el("div", "batch-area");
  section.append(tableArea, batchArea);
  const ctx = { profileId, types: [], refresh: async () => {} };
  const drawTable = (types) => {
    ctx.types = types;
    if (types.length === 0) {
      tableArea.replaceChildren(el("p", "data-table-empty", translate("types.none")));
      return;
    }
    const open = (type) => navigate({ name: "type", id: type.id });
    tableArea.replaceChildren(
      dataTable({
        label: translate("types.title"),
        rows: types,
        openTip: translate("types.openTip"),
        onOpen: open,
        columns: [
          { header: translate("types.col.name"), link: true, cell: (type) => typeRowCells(type, profile.paper_size).name },
          { header: translate("types.col.prefix"), cell: (type) => typeRowCells(type, profile.paper_size).prefix },
          { header: translate("types.col.next"), cell: (type) => typeRowCells(type, profile.paper_size).next },
          { header: translate("types.col.paper"), cell: (type) => typeRowCells(type, profile.paper_size).paper },
          {
            header: translate("types.col.actions"),
            cell: (type) => {
              const edit = button(translate("types.editLayout"), undefined, translate("profiles.editTypeTip"));
              edit.addEventListener("click", () => open(type));
              const extra = batchRowAction(batchEntry, type, ctx);
              return extra ? tableActions(edit, extra) : tableActions(edit);
            },
          },
        ],
      }),
    );
  };
  ctx.refresh = async () => drawTable(await listTypes({ profileId, includeArchived: false }));
  drawTable(await listTypes({ profileId, includeArchived: false }));
  if (hasBatchArea(batchEntry)) drawBatchArea(batchEntry, batchArea, ctx);
}

// ------------------------------------------------------------ profiles screen

const digitsOf = async (code) => {
  try {
    const digits = await currencyDigits({ code });
    return typeof digits === "number" ? digits : 2;
  } catch {
    return 2;
  }
};

async function activityTile(profile, navigate) {
  // The back end answers the documents of the newest dates; the ranking by
  // number among same-day documents is the page's.
  const shown = latestDocuments(await listLatestDocuments({ profileId: profile.id, count: 5 }), 5);
  const tile = profileTile(
    translate("profiles.tile.activity"),
    shown.length ? translate("profiles.tile.activityText", { count: shown.length }) : translate("profiles.tile.activityNone"),
  );
  tile.classList.add("profile-tile-wide");
  if (!shown.length) return tile;
  const digits = new Map();
  for (const code of new Set(shown.map((doc) => doc.currency))) digits.set(code, await digitsOf(code));
  const open = (doc) => navigate({ name: "document", id: doc.id, profileId: profile.id });
  tile.append(
    dataTable({
      label: translate("profiles.tile.activity"),
      rows: shown,
      onOpen: open,
      columns: [
        { header: translate("records.col.number"), link: true, cell: (doc) => doc.number_text ?? translate("common.draftNumber") },
        { header: translate("records.col.party"), cell: (doc) => doc.party?.name ?? "" },
        {
          header: sharedText("records.col", "total"),
          numeric: true,
          cell: (doc) => (doc.total_minor === undefined || doc.total_minor === null
            ? "\u2014"
            : moneyText(doc.total_minor, digits.get(doc.currency) ?? 2, doc.currency, "comma_thousands_period_decimal")),
        },
        {
          header: sharedText("records.col", "status"),
          cell: (doc) => el("span", `status-pill pill-${doc.derived_status}`, statusName(doc.derived_status)),
        },
      ],
    }),
    profileTileButton(translate("profiles.tile.seeAll"), translate("profiles.tile.seeAllTip"), () =>
      navigate({ name: "records", profileId: profile.id })),
  );
  return tile;
}

async function profileCard(profile, activeId, navigate, redraw) {
  const name = profile.display_name || translate("profiles.untitled");
  const active = profile.id === activeId;
  const card = el("section", active ? "profile-card is-active" : "profile-card");
  const head = el("div", "profile-card-head");
  head.append(el("h3", undefined, name));
  if (active) {
    const badge = el("span", "active-badge", translate("profiles.activeBadge"));
    badge.title = translate("profiles.activeBadgeTip");
    head.append(badge);
  } else {
    const make = button(translate("profiles.makeActive"), "make-active", translate("profiles.makeActiveTip"));
    make.addEventListener("click", async () => {
      try {
        await setActiveProfile({ profileId: profile.id });
        showToast(translate("profiles.madeActive", { name }));
        await redraw();
      } catch (error) {
        showToast(translate("profiles.makeActiveFailed", { error: String(error) }), "error");
      }
    });
    head.append(make);
  }
  const grid = el("div", "tile-grid");
  const tile = (title, text, label, tip, route) => {
    const made = profileTile(title, text);
    made.append(profileTileButton(label, tip, () => navigate(route)));
    return made;
  };
  const types = await listTypes({ profileId: profile.id, includeArchived: false });
  grid.append(
    tile(translate("profiles.tile.edit"), translate("profiles.tile.editText"), translate("profiles.edit"),
      translate("profiles.editTip"), { name: "profile", id: profile.id }),
    tile(translate("profiles.tile.types"), translate("profiles.tile.typesCount", { count: types.length }),
      translate("profiles.tile.typesOpen"), translate("profiles.tile.typesTip"), { name: "types", profileId: profile.id }),
    tile(translate("profiles.tile.parties"), translate("profiles.tile.partiesText"), translate("profiles.tile.partiesOpen"),
      translate("profiles.counterpartiesTip"), { name: "parties", profileId: profile.id }),
    tile(translate("profiles.catalog"), translate("profiles.tile.catalogText"), translate("profiles.tile.catalogOpen"),
      translate("profiles.catalogTip"), { name: "catalog", profileId: profile.id }),
    await activityTile(profile, navigate),
  );
  card.append(head, grid);
  return card;
}

export async function drawProfilesScreen(view, navigate, onActiveProfile) {
  view.replaceChildren();
  const newProfile = button(translate("profiles.newProfile"), "primary");
  newProfile.addEventListener("click", () => navigate({ name: "profile", id: null }));
  const toolbar = el("div", "toolbar-row");
  toolbar.append(newProfile);
  view.append(el("h2", undefined, translate("profiles.title")), makeScreenIntro(introTexts.profiles), toolbar);
  const profiles = await listProfiles({ includeArchived: false });
  if (profiles.length === 0) {
    view.append(el("p", "note", translate("profiles.none")));
    return;
  }
  const activeId = (await appBootstrap()).active_profile_id ?? null;
  const redraw = async () => {
    const next = (await appBootstrap()).active_profile_id ?? null;
    onActiveProfile?.(next);
    await drawProfilesScreen(view, navigate, onActiveProfile);
  };
  for (const profile of profiles) view.append(await profileCard(profile, activeId, navigate, redraw));
}

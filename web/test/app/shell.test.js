// The shell's pure logic: routes, the Back history, the serializer, quick
// links, shortcuts, the texts derived from outside input, the notices and
// the issued-PDF road.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { installKindNames } from "../../src/core/kinds.js";
import { installTables, setCurrentLanguage } from "../../src/core/text.js";
import { interfaceTables, labelTables } from "../tables.js";
import { CommandRejection } from "../../src/core/rejection.js";

installTables(interfaceTables);
installKindNames(labelTables);
register("../bridge-hook.js", import.meta.url);
const { fake } = await import("../node-bridge.js");
const { RunSerializer, createHistory, formatRoute, parseRoute, routeSection } = await import("../../src/core/routes.js");
const { parseQuickLinks, quickLinkLabel, typeForQuickLink } = await import("../../src/app/quicklinks.js");
const { fileNameOf, shortcutCommand, shortcutKeys, unlockFailureText, backoffText } = await import("../../src/app/appcommands.js");
const { noticeSections } = await import("../../src/app/notices.js");
const issued = await import("../../src/widgets/issued.js");
const { closeActionOf, commandRefusal } = await import("../../src/app/appcommands.js");
const { startMovesEnded, startMovesFraction, startMovesText } = await import("../../src/app/startmoves.js");

test("hashes parse into routes and format back", () => {
  const cases = [
    ["#document/D1/P1/T1", { name: "document", id: "D1", profileId: "P1", typeId: "T1" }, "#/document/D1/P1/T1"],
    ["#/document/new/P1", { name: "document", id: null, profileId: "P1" }, "#/document/new/P1"],
    ["#/document/new", { name: "home" }, "#/"],
    ["#/type", { name: "home" }, "#/"],
    ["#/type/T9", { name: "type", id: "T9" }, "#/type/T9"],
    ["#/somewhere", { name: "home" }, "#/"],
    ["", { name: "home" }, "#/"],
    ["#/records", { name: "records" }, "#/records"],
    ["#/records/P2", { name: "records", profileId: "P2" }, "#/records/P2"],
    ["#//types//P3/", { name: "types", profileId: "P3" }, "#/types/P3"],
    ["#/profile", { name: "profile", id: null }, "#/profile"],
    ["#/profile/P4", { name: "profile", id: "P4" }, "#/profile/P4"],
    ["#/parties", { name: "home" }, "#/"],
    ["#/parties/P5", { name: "parties", profileId: "P5" }, "#/parties/P5"],
    ["#/catalog/P6", { name: "catalog", profileId: "P6" }, "#/catalog/P6"],
    ["#/licences", { name: "licences" }, "#/licences"],
    ["#/check", { name: "check" }, "#/check"],
    ["#/settings/extra", { name: "settings" }, "#/settings"],
  ];
  for (const [hash, route, back] of cases) {
    assert.deepEqual(parseRoute(hash), route, hash);
    assert.equal(formatRoute(route), back, hash);
  }
  assert.equal(routeSection({ name: "licences" }), "settings");
  assert.equal(routeSection({ name: "document" }), "records");
  assert.equal(routeSection({ name: "profile" }), "profiles");
});

test("the Back history keeps 50 entries without repeats", () => {
  const one = createHistory();
  one.push("#/records");
  assert.equal(one.backTarget(), "#/");
  assert.deepEqual(one.entries, []);

  const many = createHistory();
  for (let i = 0; i < 51; i++) many.push(`#/type/T${i}`);
  assert.equal(many.entries.length, 50);
  assert.equal(many.entries[0], "#/type/T1");

  const twice = createHistory();
  twice.push("#/");
  twice.push("#/records");
  twice.push("#/records");
  assert.deepEqual(twice.entries, ["#/", "#/records"]);
  assert.equal(twice.backTarget(), "#/");
  assert.deepEqual(twice.entries, []);
});

test("the serializer runs only the latest of quick tasks, and a failure does not stop it", async () => {
  const serializer = new RunSerializer();
  const ran = [];
  const task = (name) => async () => {
    await new Promise(setImmediate);
    ran.push(name);
  };
  const answers = await Promise.all([serializer.run(task("a")), serializer.run(task("b")), serializer.run(task("c"))]);
  assert.deepEqual(answers, [false, false, true]);
  assert.deepEqual(ran, ["c"]);

  const failing = serializer.run(async () => {
    throw new Error("broken");
  });
  await assert.rejects(failing, /broken/);
  assert.equal(await serializer.run(async () => ran.push("d")), true);
  assert.deepEqual(ran, ["c", "d"]);
});

test("quick links: defaults, limits, cutting and sameness", () => {
  const defaults = [{ kind: "newdoc", typeName: "Certificate" }, { kind: "newdoc", typeName: "Letter" }];
  assert.deepEqual(parseQuickLinks("[]"), []);
  assert.deepEqual(parseQuickLinks("not json"), defaults);
  assert.deepEqual(parseQuickLinks('{"kind":"screen"}'), defaults);
  assert.deepEqual(parseQuickLinks(undefined), defaults);
  const ten = Array.from({ length: 10 }, (_, i) => ({ kind: "newdoc", typeName: `Type ${i}` }));
  assert.deepEqual(parseQuickLinks(JSON.stringify(ten)).map((l) => l.typeName), ten.slice(0, 8).map((l) => l.typeName));
  const long = "é".repeat(60) + "😀".repeat(40);
  const [cut] = parseQuickLinks(JSON.stringify([{ kind: "newdoc", typeName: long }]));
  assert.equal(Array.from(cut.typeName).length, 80);
  assert.ok(cut.typeName.endsWith("😀"));
  assert.deepEqual(
    parseQuickLinks(JSON.stringify([
      { kind: "newdoc", typeName: " Invoice " }, { kind: "newdoc", typeName: "invoice" },
      { kind: "screen", screen: "records" }, { kind: "screen", screen: "records" },
      { kind: "screen", screen: "check" }, { kind: "newdoc", typeName: "  " }, null, 5,
    ])),
    [{ kind: "newdoc", typeName: "Invoice" }, { kind: "screen", screen: "records" }],
  );
});

test("a quick link names its type in the current language and finds it by kind", () => {
  setCurrentLanguage("fr");
  try {
    assert.equal(quickLinkLabel({ kind: "newdoc", typeName: "Letter" }), "Nouveau\u00a0: lettre");
    assert.equal(quickLinkLabel({ kind: "screen", screen: "records" }), "Documents");
  } finally {
    setCurrentLanguage("en");
  }
  assert.equal(quickLinkLabel({ kind: "newdoc", typeName: "Letter" }), "New letter");
  const types = [{ id: "T1", name: "Facture", purpose: "sales" }, { id: "T2", name: "Lettre", purpose: "other" }];
  assert.equal(typeForQuickLink(types, "Letter")?.id, "T2");
  assert.equal(typeForQuickLink(types, "lettre")?.id, "T2");
  assert.equal(typeForQuickLink(types, "Invoice")?.id, "T1");
  assert.equal(typeForQuickLink(types, "Memo"), undefined);
});

test("shortcuts: Ctrl held, Meta and Alt not, no repeat, Shift exact, letter or key code", () => {
  const key = (over) => ({ ctrlKey: true, shiftKey: false, altKey: false, metaKey: false, repeat: false, key: "n", code: "KeyN", ...over });
  const cases = [
    [key({}), "new-document"],
    [key({ key: "N", shiftKey: true }), null],
    [key({ key: "K", code: "KeyK", shiftKey: true }), "check-document"],
    [key({ key: "k", code: "KeyK" }), null],
    [key({ key: "R", code: "KeyR", shiftKey: true }), "register"],
    [key({ key: "p", code: "KeyP" }), "print"],
    [key({ key: "π", code: "KeyP" }), "print"],
    [key({ ctrlKey: false }), null],
    [key({ altKey: true }), null],
    [key({ metaKey: true }), null],
    [key({ repeat: true }), null],
    [key({ key: "Enter", code: "Enter" }), null],
  ];
  for (const [event, command] of cases) assert.equal(shortcutCommand(event), command, JSON.stringify(event));
  assert.equal(shortcutKeys("check-document"), "Ctrl+Shift+K");
  assert.equal(shortcutKeys("print"), "Ctrl+P");
});

test("held files are named by their last path piece; refusals and close choices by state", () => {
  assert.equal(fileNameOf("/home/a/b/pack.cvpack"), "pack.cvpack");
  assert.equal(fileNameOf("C:\\Users\\a\\doc.pdf"), "doc.pdf");
  assert.equal(fileNameOf("dir/"), "dir");
  assert.equal(fileNameOf("///"), "///");
  assert.equal(commandRefusal("starting"), "command.starting");
  assert.equal(commandRefusal("locked"), "command.unlockFirst");
  assert.equal(commandRefusal("ready"), null);
  assert.deepEqual([null, "tray", "close", "ask", "bogus"].map(closeActionOf), ["ask", "tray", "close", "ask", "ask"]);
});

test("unlock failures are mapped; a back-off is rounded up", () => {
  const pin = (text, detail) => new CommandRejection(text, "Pin", detail);
  assert.equal(unlockFailureText(pin("refused: too many attempts, try again in 30s", { reason: "too_many_attempts", seconds: "30" })),
    "Too many attempts. Try again in 30s.");
  assert.equal(unlockFailureText(pin("refused: incorrect PIN", { reason: "wrong_pin" })), "Incorrect PIN.");
  // The kind and detail decide: the same words from elsewhere are said as they came.
  assert.equal(unlockFailureText(new CommandRejection("refused: incorrect PIN", "Message")), "refused: incorrect PIN");
  assert.equal(unlockFailureText("try again in 30s"), "try again in 30s");
  assert.equal(unlockFailureText("the store is busy"), "the store is busy");
  assert.equal(backoffText(12.2), "Too many attempts. Try again in 13s.");
});

const hyphens = "-".repeat(24);
test("notices are cut into sections by their hyphen lines", () => {
  const libraries = [
    hyphens, "MIT License (MIT)", hyphens,
    "Used by:", "  - approx 0.5.1", "  - approx 0.5.2", "  - b 1", "not an entry", "  - c 2", "  - d 3", "",
    "Permission is granted.", "",
    hyphens, "zlib", hyphens, "The zlib text.", "",
  ].join("\n");
  const sections = noticeSections({ fonts_text: " OFL \n", font_families: ["Inter", "Amiri"], libraries_text: libraries });
  assert.deepEqual(sections.map((s) => [s.id, s.heading]), [
    ["licence-fonts", "Fonts (Inter, Amiri)"],
    ["licence-1", "MIT: approx, b, c and 1 more"],
    ["licence-2", "zlib"],
  ]);
  assert.deepEqual(sections[1].usedBy, ["approx 0.5.1", "approx 0.5.2", "b 1", "c 2", "d 3"]);
  assert.equal(sections[1].text, "Permission is granted.");
  assert.equal(sections[0].text, "OFL");
  assert.equal(sections[2].text, "The zlib text.");

  const noBlock = noticeSections({ fonts_text: "", font_families: [], libraries_text: " plain text \n" });
  assert.deepEqual(noBlock.map((s) => [s.id, s.heading, s.text]), [
    ["licence-fonts", "Fonts ((none))", ""],
    ["licence-1", "Rendering and app libraries", "plain text"],
  ]);
  assert.equal(noticeSections({ fonts_text: "x", font_families: [], libraries_text: " \n " }).length, 1);
});

test("the issued-PDF road: the notice table, the file used and the print notice", async () => {
  const path = "/docs/Acme/INV-1.pdf";
  const rows = [
    [true, "matches", "info", "Opening the PDF in your viewer.", path, false],
    [true, "missing", "info", null, "/restored.pdf", true],
    [true, "differs", "warn", null, "/restored.pdf", true],
    [false, "matches", "warn", null, path, false],
    [false, "differs", "warn", null, path, false],
  ];
  fake.answer("regenerate_pdf", "/restored.pdf");
  for (const [intact, onDisk, level, text, used, regenerated] of rows) {
    fake.calls.length = 0;
    fake.answer("check_issued_pdf", { path, number_text: "INV-1", on_disk: onDisk, record_intact: intact });
    const resolved = await issued.resolveIssuedPdf("D1");
    assert.equal(resolved.notice.level, level, `${intact} ${onDisk}`);
    if (text) assert.equal(resolved.notice.text, text);
    else assert.match(resolved.notice.text, /INV-1/);
    assert.equal(resolved.path, used);
    assert.equal(fake.callsOf("regenerate_pdf").length, regenerated ? 1 : 0);
  }
  fake.answer("check_issued_pdf", { path, number_text: "INV-1", on_disk: "missing", record_intact: false });
  await assert.rejects(issued.resolveIssuedPdf("D1"), (error) => String(error).includes("cannot be opened"));

  const info = issued.printNotice({ notice: { level: "info", text: "x" }, numberText: "INV-1", outcome: "printing" });
  assert.deepEqual(info, { kind: "info", text: "INV-1 was sent to print. Choose the printer and click Print in the window that opens." });
  const warned = issued.printNotice({ notice: { level: "warn", text: "Changed." }, numberText: "INV-1", outcome: "opened" });
  assert.equal(warned.kind, "error");
  assert.match(warned.text, /^Changed\. There is no print step/);
  assert.equal(issued.shareTitle("", ""), "Document");
  assert.equal(issued.shareTitle("Invoice", "INV-1"), "Invoice INV-1");
  assert.equal(issued.issuedToast("Done.", "/a/Acme/x.pdf"), 'Done. The PDF is in the "Acme" folder.');
  assert.equal(issued.issuedToast("Done.", "C:\\x.pdf"), "Done. The PDF is saved.");
  assert.equal(issued.issuedToast("Done.", "x.pdf"), "Done. The PDF is saved.");
});

test("the start's files read as a share done, and end when all are in place or there were none", () => {
  setCurrentLanguage("en");
  assert.equal(startMovesText({ done: 421, total: 1000 }), "Putting the files of issued documents in place: 42% done");
  assert.equal(startMovesText({ done: 0, total: 0 }), "Putting the files of issued documents in place…");
  assert.equal(startMovesFraction({ done: 5, total: 4 }), 1);
  assert.deepEqual([{ done: 3, total: 4 }, { done: 4, total: 4 }, { done: 0, total: 0 }, null].map(startMovesEnded),
    [false, true, true, true]);
  setCurrentLanguage("fr");
  assert.equal(startMovesText({ done: 1, total: 2 }), "Remise en place des fichiers des documents émis\u00a0: 50\u00a0% effectué");
  setCurrentLanguage("en");
});

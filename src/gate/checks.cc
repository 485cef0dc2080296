/*
 * Runs a fixed list of self-checks over the database, fonts, rendering, numbering, import, PIN and
 * version code, and gives one pass or fail for each. Each check builds its own data, mostly from
 * the shared fixture and a fresh in-memory database, so none relies on what another left behind.
 * Those that touch the disk work in a uniquely named temporary folder that a local guard removes.
 * The runner calls each check through a wall that turns a thrown exception into a failure, so the
 * later checks still run.
 */
#include "gate/checks.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>

#include "checkdoc/check_code.h"
#include "checkdoc/check_file.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/migrations.h"
#include "db/profiles.h"
#include "db/types.h"
#include "docview/sample_view.h"
#include "gate/embedded.h"
#include "gate/sample.h"
#include "i18n/current_language.h"
#include "import/apply.h"
#include "import/pack_export.h"
#include "json/value.h"
#include "json/writer.h"
#include "locale/date.h"
#include "money/money.h"
#include "numbering/numbering.h"
#include "recurring/recurring.h"
#include "render/fonts.h"
#include "security/pin.h"
#include "tokens/tokens.h"
#include "util/sha256.h"
#include "util/uuid.h"
#include "util/version.h"
#include "util/text_join.h"

namespace quorvane {
namespace {

// No items means a pass. Otherwise all of them are joined into one failure text, so a single run
// shows every case that went wrong.
GateCheck from_items(std::string name, const std::vector<std::string>& items,
                     std::string_view sep = "; ") {
  if (items.empty()) return gate_pass(std::move(name));
  return gate_fail(std::move(name), join_texts(items, sep));
}

// std::to_string has no 128-bit overload. The narrowing loses nothing for the small operands and
// expected values of the rounding table.
std::string i128_text(Int128 v) { return std::to_string(static_cast<long long>(v)); }

// Escapes only quotes and backslashes; a line feed or other control character goes into the
// message as it is.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Names a piece for a failure message. The last return catches whatever the tests above did not
// match, so a new kind of piece needs its own test here or it will be shown as "LineBreak".
std::string piece_text(const BandPiece& p) {
  if (const auto* l = std::get_if<band::Literal>(&p)) return "Literal(" + debug_quoted(l->text) + ")";
  if (const auto* v = std::get_if<band::Value>(&p)) return "Value(" + debug_quoted(v->text) + ")";
  if (std::holds_alternative<band::Page>(p)) return "Page";
  if (std::holds_alternative<band::PageCount>(p)) return "PageCount";
  if (std::holds_alternative<band::Logo>(p)) return "Logo";
  return "LineBreak";
}

std::int64_t now_seconds(const Connection& db) { return now_unix_secs(db); }

// The whole of a small file the check made itself, or why not.
std::optional<std::string> read_whole(platform::Files& files, const std::filesystem::path& path,
                                      std::vector<std::uint8_t>& out) {
  constexpr std::size_t kBound = 1 << 20;
  auto read = files.read_bounded(path, kBound);
  if (!read) return "cannot read " + path.string() + ": " + read.error().text();
  // The read can succeed as a call and still not bring the whole file. Such a result is an error
  // here, because the callers compare complete contents.
  if (read->kind != platform::BoundedRead::Kind::Read) return "cannot read " + path.string() + " whole";
  out = std::move(read->bytes);
  return std::nullopt;
}

// A file that a later build wrote is refused, and neither it nor its
// folder changes.
std::optional<std::string> newer_schema_failure(platform::Files& files) {
  const auto dir = gate_temp_root() / ("quorvane-gate-schema-" + new_uuid_v4());
  // Declared before the folder is made, so each return below, a failed creation included, runs the
  // removal. It holds a reference, so `dir` must be declared ahead of it and outlive it.
  struct Remove {
    const std::filesystem::path& dir;
    ~Remove() { remove_gate_folder(dir); }
  } remove{dir};
  if (auto made = files.create_folders(dir); !made) return "cannot make " + dir.string() + ": " + made.error().text();
  const std::filesystem::path path = dir / "quorvane.sqlite3";
  // One above the current version is the smallest number that counts as newer, so the test sits
  // right at the boundary and moves along when the schema version is raised.
  const std::int64_t later = kSchemaVersion + 1;
  {
    // The inner block ends this connection's life before the file is first read. The bytes in
    // `before` are then those of a finished database, and a difference found later comes from the
    // refused open.
    auto raw = Connection::open(path.string());
    if (!raw) return "cannot make a database of version " + std::to_string(later) + ": " + raw.error().message;
    auto made = raw->execute_batch("CREATE TABLE later(x); INSERT INTO later VALUES (1); PRAGMA user_version = " +
                                   std::to_string(later) + ";");
    if (!made) return "cannot make a database of version " + std::to_string(later) + ": " + made.error().message;
  }
  std::vector<std::uint8_t> before;
  if (auto e = read_whole(files, path, before)) return e;
  auto db = open_database_file(path.string());
  if (db) return "a database of schema version " + std::to_string(later) + " was opened";
  // Being refused is not enough: a file that failed to open for another reason would leave the
  // version test unproven, so the kind of error must match as well.
  if (db.error().kind() != DbError::Kind::NewerSchema) {
    return "a database of schema version " + std::to_string(later) + " was refused with " + db.error().text();
  }
  std::vector<std::uint8_t> after;
  if (auto e = read_whole(files, path, after)) return e;
  if (after != before) return "refusing a database of a newer schema changed the file";
  const auto beside = files.list_folder(dir);
  if (!beside) return "cannot list " + dir.string() + ": " + beside.error().text();
  // The one expected entry is the database itself. A second would be something the refused open
  // left, such as an SQLite journal or write-ahead log.
  if (beside->size() != 1) return "refusing a database of a newer schema left files beside it";
  return std::nullopt;
}

// ---- 1 ----
GateCheck check_db_migrates(platform::Files& files) {
  const std::string name = "DB migrates";
  auto db = open_memory_database();
  if (!db) return gate_fail(name, "open_in_memory failed: " + db.error().text());
  auto stmt = db->prepare("PRAGMA user_version");
  std::optional<std::int64_t> version;
  std::string failure;
  // Walks through prepare, step and read, keeping the text of the first one that fails. A step can
  // also succeed without giving a row, which is told apart from an error. `version` is set only
  // when all of them worked.
  if (!stmt) {
    failure = stmt.error().message;
  } else if (auto row = stmt->step(); !row) {
    failure = row.error().message;
  } else if (!*row) {
    failure = "no row";
  } else if (auto v = stmt->read_i64(0); !v) {
    failure = v.error().message;
  } else {
    version = *v;
  }
  if (!version) return gate_fail(name, "could not read user_version: " + failure);
  // SQLite gives a new database user_version 0, so a value of 1 or more shows that opening it also
  // set up the schema.
  if (*version < 1) {
    return gate_fail(name, "user_version is " + std::to_string(*version) + ", expected >= 1");
  }
  if (auto newer = newer_schema_failure(files)) return gate_fail(name, *newer);
  return gate_pass(name);
}

// ---- 2 ----
GateCheck check_fonts() {
  const std::string name = "eight fonts loaded with matching hashes";
  const auto& fonts = init_builtin_fonts().fonts;
  if (fonts.size() != 8) {
    return gate_fail(name, std::to_string(fonts.size()) + " fonts loaded, expected 8");
  }
  const std::string_view sources = gate_texts::font_sources_md();
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const std::string digest = sha256_hex(fonts[i].source->data);
    // Looks for the digest anywhere in the sources text. It proves that the loaded bytes are
    // listed there, not that they are listed under this font's family name.
    if (sources.find(digest) == std::string_view::npos) {
      missing.push_back("font " + std::to_string(i) + " (" + fonts[i].family + ")");
    }
  }
  if (missing.empty()) return gate_pass(name);
  return gate_fail(name, "hash not found in fonts/SOURCES.md: " + join_texts(missing, ", "));
}

// ---- 3 ----
GateCheck check_presets(GateEnv& env) {
  const std::string name = "each preset compiles to a PDF over 1 KB";
  const Profile profile = read_gate_fixture();
  // Fixes both which presets are rendered and the order of the failure items. A preset type added
  // elsewhere is not covered until it is listed here and the array size is raised.
  constexpr std::array<BuiltinType, 9> kOrder{
      BuiltinType::letter,          BuiltinType::certificate,     BuiltinType::invoice,
      BuiltinType::estimate,        BuiltinType::credit_note,     BuiltinType::delivery_note,
      BuiltinType::payment_receipt, BuiltinType::purchase_order,  BuiltinType::blank};
  std::vector<std::string> items;
  for (BuiltinType kind : kOrder) {
    const std::string item(preset_kind_name(kind));
    auto sample = render_preset_sample(env, kind, profile);
    if (!sample) {
      items.push_back(item + ": " + sample.error().text());
      // Goes on to the next preset, so one that fails to render does not hide problems in the
      // others.
      continue;
    }
    auto pdf = export_pdf_bytes(sample->doc, "quorvane-gate", gate_pdf_timestamp(), Archival::No);
    if (!pdf) {
      items.push_back(item + ": " + join_texts(pdf.error(), "; "));
      continue;
    }
    // Exactly 1024 bytes still fails; 1025 is the smallest size that passes.
    if (pdf->size() <= 1024) items.push_back(item + ": " + std::to_string(pdf->size()) + " bytes");
  }
  return from_items(name, items);
}

// ---- 4 ----
GateCheck check_rounding() {
  struct Case {
    Int128 num;
    Int128 den;
    Int128 expected;
  };
  // Halves move away from zero: 5/10 is 0.5 and gives 1, and -5/10 gives -1. 25/10 must give 3,
  // where rounding halves to even would give 2. 14999/10000 is 1.4999 and stays 1, which catches
  // rounding done in two stages through 1.5.
  constexpr Case kCases[] = {{5, 10, 1}, {15, 10, 2}, {25, 10, 3}, {-5, 10, -1}, {14999, 10000, 1}};
  std::vector<std::string> items;
  for (const auto& c : kCases) {
    const Int128 got = div_round_half_away(c.num, c.den);
    if (got != c.expected) {
      items.push_back("div_round_half_away(" + i128_text(c.num) + ", " + i128_text(c.den) +
                      ") = " + i128_text(got) + ", expected " + i128_text(c.expected));
    }
  }
  return from_items("the B6.2 table", items);
}

// ---- 5 ----
DbResult<NumberAllocation> allocate_in_transaction(Connection& db, std::string_view id) {
  auto tx = Transaction::begin(db);
  if (!tx) return unexpected(DbError::sqlite(std::move(tx).error()));
  auto alloc = allocate_document_number(db, id, "2026-09-23");
  if (!alloc) return alloc;  // the guard rolls back
  if (auto c = tx->commit(); !c) return unexpected(DbError::sqlite(std::move(c).error()));
  return alloc;
}

GateCheck check_numbering() {
  const std::string name = "numbering 1, 2";
  const Profile profile = read_gate_fixture();
  auto db = open_memory_database();
  if (!db) return gate_fail(name, "open_in_memory failed: " + db.error().text());
  // The rows go in from the outside inwards: the profile, then the type made with the profile's
  // id, then the documents that carry both ids.
  if (auto r = create_profile_with_defaults(*db, profile, current_ui_language()); !r) {
    return gate_fail(name, "create_profile failed: " + r.error().text());
  }
  const DocType type = preset_doc_type(BuiltinType::invoice, profile.id);
  if (auto r = insert_doc_type_row(*db, type, std::nullopt, now_seconds(*db)); !r) {
    return gate_fail(name, "create_type failed: " + r.error().text());
  }
  // Both documents share one profile and one type, so they should draw from the same sequence.
  for (const char* id : {"gate-d1", "gate-d2"}) {
    const Document d = gate_fixture_document(profile.id, profile.currency, type.id, type.layout, id);
    if (auto r = insert_document_row(*db, d, std::nullopt, now_seconds(*db)); !r) {
      // Index 6 is the last character of "gate-d1", which picks the short name for the message.
      // Changing the ids' length would break this.
      return gate_fail(name, std::string("insert_document ") + (id[6] == '1' ? "d1" : "d2") +
                                 " failed: " + r.error().text());
    }
  }
  auto first = allocate_in_transaction(*db, "gate-d1");
  if (!first) return gate_fail(name, "first allocate failed: " + first.error().text());
  // Runs in a transaction of its own, so it gives 2 only if the first allocation's commit really
  // stored the advanced counter.
  auto second = allocate_in_transaction(*db, "gate-d2");
  if (!second) return gate_fail(name, "second allocate failed: " + second.error().text());
  if (first->number != 1 || second->number != 2) {
    return gate_fail(name, "got " + std::to_string(first->number) + " then " +
                               std::to_string(second->number) + ", expected 1 then 2");
  }
  return gate_pass(name);
}

// ---- 6 ----
GateCheck check_tokens() {
  const std::string name = "tokens verbatim";
  const Profile profile = read_gate_fixture();
  const DocType type = preset_doc_type(BuiltinType::invoice, profile.id);
  const DocumentView view = build_sample_document_view(profile, type);
  const std::string input = "Hello {{not_a_real_token}} world";
  const auto pieces = resolve_tokens(input, view_token_context(view));
  // The unknown token must come back inside one literal equal to the whole input. Three literals
  // "Hello ", "{{not_a_real_token}}" and " world" would read the same when joined but fail here.
  if (pieces.size() == 1) {
    if (const auto* l = std::get_if<band::Literal>(&pieces[0]); l != nullptr && l->text == input) {
      return gate_pass(name);
    }
  }
  std::vector<std::string> shown;
  for (const auto& p : pieces) shown.push_back(piece_text(p));
  return gate_fail(name, "resolve(" + debug_quoted(input) + ") = [" + join_texts(shown, ", ") + "]");
}

// ---- 7 ----
GateCheck check_frame_text(GateEnv& env) {
  const std::string name = "frame text of the sample";
  const Profile profile = read_gate_fixture();
  auto sample = render_preset_sample(env, BuiltinType::invoice, profile);
  if (!sample) return gate_fail(name, sample.error().text());
  auto pages = document_page_frames(sample->doc);
  if (!pages) return gate_fail(name, join_texts(pages.error(), "; "));
  for (const auto& page : *pages) {
    for (const TextItem* item : collect_frame_text_items(page.frame)) {
      // One hit on one page is enough. The whole display name must lie within a single text item;
      // a name broken across two items is not found.
      if (item->text.find(profile.display_name) != std::string::npos) return gate_pass(name);
    }
  }
  return gate_fail(name, "no page's frame text contains " + profile.display_name);
}

// ---- 8 ----
GateCheck round_trip_in(GateEnv& env, const std::string& name, const std::filesystem::path& dir) {
  const Profile profile = read_gate_fixture();
  auto source = open_memory_database();
  if (!source) return gate_fail(name, "open_in_memory (source): " + source.error().text());
  if (auto r = create_profile_with_defaults(*source, profile, current_ui_language()); !r) {
    return gate_fail(name, "create_profile: " + r.error().text());
  }
  auto types = select_doc_types_by_profile(*source, profile.id, true);
  if (!types) return gate_fail(name, "list_types (source): " + types.error().text());
  // The expected count is read from the source after the defaults were created, so adding or
  // removing a default type does not call for a change here.
  const std::uint64_t type_count = types->size();
  const std::vector<std::string> ids{profile.id};
  auto pack = build_pack_zip(*source, ids);
  if (!pack) return gate_fail(name, "build_pack_zip: " + pack.error().text());
  if (pack->counts.profiles != 1) {
    return gate_fail(name, "export counted " + std::to_string(pack->counts.profiles) +
                               " profiles, expected 1");
  }
  if (pack->counts.types != type_count) {
    return gate_fail(name, "export counted " + std::to_string(pack->counts.types) +
                               " types, expected " + std::to_string(type_count));
  }
  if (auto made = env.files.create_folders(dir); !made) {
    return gate_fail(name, "create_dir_all " + dir.string() + ": " + made.error().text());
  }
  const auto pack_path = dir / "gate.cvpack";
  if (auto w = write_atomic(env.files, *source, pack_path, pack->pack); !w) {
    return gate_fail(name, "write_atomic: " + w.error().text());
  }
  // A separate, new database holds none of the exported profile's rows, so the import has to
  // insert them all and its counts can be compared directly with the source's.
  auto target = open_memory_database();
  if (!target) return gate_fail(name, "open_in_memory (target): " + target.error().text());
  auto summary = apply_import(*target, env.files, dir, pack_path, NumberingResolutions{});
  if (!summary) return gate_fail(name, "apply_import: " + summary.error().text());
  if (summary->profiles_inserted != 1) {
    return gate_fail(name, "import inserted " + std::to_string(summary->profiles_inserted) +
                               " profiles, expected 1");
  }
  if (summary->types_inserted != type_count) {
    return gate_fail(name, "import inserted " + std::to_string(summary->types_inserted) +
                               " types, expected " + std::to_string(type_count));
  }
  auto back = select_profile_by_id(*target, profile.id);
  if (!back) return gate_fail(name, "get_profile after import: " + back.error().text());
  // The counts alone would also match if the contents were damaged, so one value is read back. Of
  // the profile's own fields only the display name is compared.
  if (back->display_name != profile.display_name) {
    return gate_fail(name, "round-tripped display_name " + back->display_name + ", expected " +
                               profile.display_name);
  }
  return gate_pass(name);
}

GateCheck check_round_trip(GateEnv& env) {
  const std::string name = "export and import round-trip in temp";
  const auto dir = gate_temp_root() / ("quorvane-gate-export-" + new_uuid_v4());
  // The folder goes whatever happens inside, a thrown fault included.
  struct Remove {
    const std::filesystem::path& dir;
    ~Remove() { remove_gate_folder(dir); }
  } remove{dir};
  // Both databases are locals of the called function, so they are gone before the guard removes
  // the folder.
  return round_trip_in(env, name, dir);
}

// ---- 9 ----
GateCheck check_recurring() {
  auto shown = [](const std::optional<CalendarDate>& d) {
    return d ? format_iso_date(*d) : std::string("none");
  };
  std::vector<std::string> items;
  // The last argument is the anchor day. 31 does not exist in February 2026, which has 28 days, so
  // the step must clamp to the 28th.
  const auto a = step_recurrence_date(RecurInterval::month, CalendarDate{2026, 1, 31}, 31);
  if (!a || *a != CalendarDate{2026, 2, 28}) {
    items.push_back("Jan 31 -> Feb gave " + shown(a) + ", expected 2026-02-28");
  }
  std::optional<CalendarDate> b;
  // Steps on from the clamped date but still passes anchor 31. Code that took the day from the
  // date itself would give March 28 instead of March 31. If the first step gave nothing, `b` stays
  // empty and both items are reported.
  if (a) b = step_recurrence_date(RecurInterval::month, *a, 31);
  if (!b || *b != CalendarDate{2026, 3, 31}) {
    items.push_back("Feb 28 -> Mar gave " + shown(b) +
                    ", expected 2026-03-31 (the anchor again, not Feb's clamp)");
  }
  // Seven days after September 24 would be the 31st, but September has 30 days, so the step must
  // carry into October 1.
  const auto c = step_recurrence_date(RecurInterval::week, CalendarDate{2026, 9, 24}, 0);
  if (!c || *c != CalendarDate{2026, 10, 1}) {
    items.push_back("a weekly step from 2026-09-24 gave " + shown(c) + ", expected 2026-10-01");
  }
  return from_items("recurring arithmetic", items);
}

// ---- 10 ----
GateCheck check_pin() {
  const std::string name = "PIN hash";
  constexpr std::string_view kTestPin = "958380";
  constexpr std::string_view kWrongPin = "123456";
  auto db = open_memory_database();
  if (!db) return gate_fail(name, "open_in_memory failed: " + db.error().text());
  if (auto r = set_pin_impl(*db, kTestPin); !r) {
    return gate_fail(name, "set_pin_impl failed: " + r.error().text());
  }
  // The correct PIN is tried before the wrong one, so it is judged with no failed attempt recorded
  // earlier in this new database.
  if (auto r = verify_pin_attempt(*db, kTestPin, 0); !r) {
    return gate_fail(name, "the correct PIN was refused: " + r.error().text());
  }
  auto wrong = verify_pin_attempt(*db, kWrongPin, 0);
  if (wrong) return gate_fail(name, "a wrong PIN was accepted");
  // An error of another sort, such as a database failure, also refuses the attempt. Comparing the
  // texts makes sure that the PIN itself was the reason.
  if (wrong.error().text() != PinError::wrong_pin().text()) {
    return gate_fail(name, "a wrong PIN gave " + wrong.error().text() + ", expected WrongPin");
  }
  return gate_pass(name);
}

// ---- 11 ----
std::string compact_json(const json::Value* v) {
  if (v == nullptr) return "null";
  std::string out;
  json::Writer w(out);
  json::write_value(w, *v);
  return out;
}

const json::Value* top_member(const json::Value& doc, std::string_view key) {
  if (!doc.is_object()) return nullptr;
  const json::Value* found = nullptr;
  for (const auto& [k, v] : doc.members()) {
    // The loop does not stop at a match, so the last of several equal keys wins:
    // {"version":"1","version":"2"} gives "2". The pointer reaches into `doc` and must not be used
    // after it is gone.
    if (k == key) found = &v;
  }
  return found;
}

// ---- 12 ----
// A checked PDF that names no document, and one that carries no readable
// reference at all (a genuine document printed to PDF again), get
// different verdicts.
GateCheck check_file_verdicts() {
  const std::string name = "PDF check verdicts";
  auto db = open_memory_database();
  if (!db) return gate_fail(name, "open_in_memory failed: " + db.error().text());
  struct Case {
    std::string file;
    std::string_view verdict;
  };
  // The database holds no documents. The first file carries a well-formed reference to an unknown
  // one, so it is "not_issued". The second has no reference. The third has only a bare line that
  // resembles one, and must be treated like the second.
  const Case cases[] = {
      {.file = "%PDF-1.7\n/Keywords (" + format_check_ref("nobody", "INV-1") + ")\n", .verdict = "not_issued"},
      {.file = "%PDF-1.7\n/Producer (a viewer's print to PDF)\n", .verdict = "unidentified"},
      {.file = "%PDF-1.7\nquorvane-ref:nobody:494\n", .verdict = "unidentified"},
  };
  std::vector<std::string> items;
  for (const Case& c : cases) {
    auto r = check_document_file_body(*db, std::vector<std::uint8_t>(c.file.begin(), c.file.end()));
    if (!r) {
      items.push_back("the check failed: " + r.error().text());
    } else if (enum_name(r->verdict) != c.verdict) {
      items.push_back("a file gave " + std::string(enum_name(r->verdict)) + ", expected " + std::string(c.verdict));
    }
  }
  return from_items(name, items);
}

}  // namespace

GateCheck run_walled(const std::string& name, const std::function<GateCheck()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return gate_fail(name, "out of memory");
  } catch (const std::exception& e) {
    return gate_fail(name, e.what());
  } catch (...) {
    return gate_fail(name, "unexpected failure");
  }
}

// Built in one place because both the runner and the check need it, and the two must agree whether
// the check returns or throws.
std::string version_check_name() {
  return "version agreement (" + std::string(gate_texts::kPackageManifestName) + ", " +
         std::string(gate_texts::kBuildManifestName) + ", " + std::string(gate_texts::kConfigName) +
         ")";
}

// Compares both manifests with the version compiled into the program. A text that does not parse
// ends the check at once, while version mismatches are gathered, so both files can appear in one
// failure.
GateCheck check_version_agreement(std::string_view config_json, std::string_view package_json) {
  const std::string name = version_check_name();
  auto config = json::parse_value(config_json);
  if (!config) {
    return gate_fail(name, std::string(gate_texts::kConfigName) + " did not parse: " +
                               config.error().message);
  }
  auto package = json::parse_value(package_json);
  if (!package) {
    return gate_fail(name, std::string(gate_texts::kPackageManifestName) + " did not parse: " +
                               package.error().message);
  }
  std::vector<std::string> items;
  const std::pair<std::string_view, const json::Value*> manifests[] = {
      {gate_texts::kConfigName, &*config}, {gate_texts::kPackageManifestName, &*package}};
  for (const auto& [file, doc] : manifests) {
    const json::Value* v = top_member(*doc, "version");
    // The member must be a string equal to the whole version. A number, a null or a missing member
    // falls through to the failure item.
    if (v != nullptr && v->is_string() && v->as_string() == kAppVersion) continue;
    items.push_back(std::string(file) + " version " + compact_json(v) + " != " +
                    std::string(gate_texts::kBuildManifestName) + "'s \"" +
                    std::string(kAppVersion) + "\"");
  }
  return from_items(name, items);
}

std::vector<GateCheck> run_gate_checks(GateEnv& env, const GateCheckObserver& observe) {
  std::vector<GateCheck> out;
  // The name is passed beside the body because a body that throws gives no result to take it from.
  // The literals below repeat those inside the checks and have to be changed together with them.
  auto run = [&](const std::string& name, const std::function<GateCheck()>& body) {
    const auto t0 = std::chrono::steady_clock::now();
    out.push_back(run_walled(name, body));
    if (observe) {
      // The reference points into `out`, which may reallocate when the next check is added, so an
      // observer that keeps the result must copy it. The time is taken before the observer starts,
      // so its own work is not counted.
      observe(out.back(),
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  };
  run("DB migrates", [&] { return check_db_migrates(env.files); });
  run("eight fonts loaded with matching hashes", check_fonts);
  run("each preset compiles to a PDF over 1 KB", [&] { return check_presets(env); });
  run("the B6.2 table", check_rounding);
  run("numbering 1, 2", check_numbering);
  run("tokens verbatim", check_tokens);
  run("frame text of the sample", [&] { return check_frame_text(env); });
  run("export and import round-trip in temp", [&] { return check_round_trip(env); });
  run("recurring arithmetic", check_recurring);
  run("PIN hash", check_pin);
  run(version_check_name(), [] {
    return check_version_agreement(gate_texts::framework_config_json(),
                                   gate_texts::package_manifest_json());
  });
  run("PDF check verdicts", check_file_verdicts);
  return out;
}

}  // namespace quorvane

/*
 * Runs four steps, export, import, render and statement, against private in-memory databases and
 * one scratch folder, then formats the outcome as text. A step function answers a StepOutcome,
 * which is a check with at most one written file; a wall around it turns a thrown fault into a
 * Fail, and take appends both parts to the report. Export goes first because it leaves the pack
 * file and the type count that import needs, so its failure ends the run. Render and statement
 * need neither and work from the fixture profile alone.
 */
#include "gate/exercise.h"

#include <array>
#include <functional>
#include <optional>

#include "db/database.h"
#include "db/profiles.h"
#include "db/types.h"
#include "gate/checks.h"
#include "i18n/current_language.h"
#include "import/apply.h"
#include "import/pack_export.h"
#include "render/reports/statement.h"
#include "util/uuid.h"
#include "util/text_join.h"

namespace quorvane {
namespace {

// file is set only by a step that passed and has a file to report. Import passes without one, and
// a failed step carries none.
struct StepOutcome {
  GateCheck step;
  std::optional<WrittenFile> file;
};

StepOutcome failed(const char* name, std::string detail) {
  return {gate_fail(name, std::move(detail)), std::nullopt};
}

// The database ends with this call, so the pack file is what carries the profile over to
// import_step. type_count is filled on the way, before the pack is built, for import_step to
// compare its own count against.
StepOutcome export_step(GateEnv& env, const Profile& profile, const std::filesystem::path& pack_path,
                        std::uint64_t& type_count) {
  auto db = open_memory_database();
  if (!db) return failed("export", "open_in_memory: " + db.error().text());
  if (auto r = create_profile_with_defaults(*db, profile, current_ui_language()); !r) {
    return failed("export", "create_profile: " + r.error().text());
  }
  auto types = select_doc_types_by_profile(*db, profile.id, true);
  if (!types) return failed("export", "list_types: " + types.error().text());
  type_count = types->size();
  const std::vector<std::string> ids{profile.id};
  auto pack = build_pack_zip(*db, ids);
  if (!pack) return failed("export", "build_pack_zip: " + pack.error().text());
  // A pack can be built without an error and still hold the wrong content. One id went in, so
  // exactly one profile must have been counted.
  if (pack->counts.profiles != 1) {
    return failed("export", "export counted " + std::to_string(pack->counts.profiles) +
                                " profiles, expected 1");
  }
  if (auto w = write_atomic(env.files, *db, pack_path, pack->pack); !w) {
    return failed("export", "write_atomic: " + w.error().text());
  }
  // The size is read back from the file system instead of taken from the pack in memory. If stat
  // fails or finds nothing, 0 bytes are reported and the step still passes.
  auto st = env.files.stat(pack_path);
  const std::uint64_t size = (st && st->has_value()) ? (*st)->size : 0;
  return {gate_pass("export"), WrittenFile{pack_path, size}};
}

// Works in a second, fresh database, so the counts of inserted rows speak for the pack and not for
// leftovers of the export.
StepOutcome import_step(GateEnv& env, const std::filesystem::path& dir,
                        const std::filesystem::path& pack_path, std::uint64_t type_count) {
  auto db = open_memory_database();
  if (!db) return failed("import", "open_in_memory: " + db.error().text());
  auto summary = apply_import(*db, env.files, dir, pack_path, NumberingResolutions{});
  if (!summary) return failed("import", "apply_import: " + summary.error().text());
  if (summary->profiles_inserted != 1) {
    return failed("import", "import inserted " + std::to_string(summary->profiles_inserted) +
                                " profiles, expected 1");
  }
  // The expected number is the one the exporting database listed. If that was 9 and only 8 arrive,
  // the step fails with "import inserted 8 types, expected 9".
  if (summary->types_inserted != type_count) {
    return failed("import", "import inserted " + std::to_string(summary->types_inserted) +
                                " types, expected " + std::to_string(type_count));
  }
  return {gate_pass("import"), std::nullopt};
}

// Common ending of the render and statement steps. The step name is passed in so that a failed
// write is reported under the step that wanted the file.
StepOutcome write_pdf(GateEnv& env, const char* step, const std::filesystem::path& path,
                      const Bytes& pdf) {
  if (auto w = env.files.write_atomic(path, pdf); !w) {
    return failed(step, "write " + path.filename().string() + ": " + w.error().text());
  }
  return {gate_pass(step), WrittenFile{path, pdf.size()}};
}

StepOutcome render_step(GateEnv& env, const Profile& profile, const std::filesystem::path& dir) {
  auto sample = render_preset_sample(env, BuiltinType::invoice, profile);
  if (!sample) return failed("render", sample.error().text());
  auto pdf = export_pdf_bytes(sample->doc, "quorvane-exercise", gate_pdf_timestamp(), Archival::No);
  if (!pdf) return failed("render", join_texts(pdf.error(), "; "));
  // Exactly 1024 bytes still fails; 1025 is the smallest size that passes. The test comes before
  // the write, so a PDF that is too small leaves no file.
  if (pdf->size() <= 1024) {
    return failed("render", "PDF is " + std::to_string(pdf->size()) + " bytes, expected over 1024");
  }
  return write_pdf(env, "render", dir / "exercise-sample.pdf", *pdf);
}

StepOutcome statement_step(GateEnv& env, const Profile& profile, const std::filesystem::path& dir) {
  // Both items share one currency and only the first has a due date, so a single statement covers
  // the dated and the undated case.
  const std::array<StatementItem, 2> items{{
      {.issue_date = "2026-09-01", .currency = "USD", .number_text = "EX-1",
       .due_date = "2026-10-01", .balance = 10000},
      {.issue_date = "2026-09-05", .currency = "USD", .number_text = "EX-2",
       .due_date = std::nullopt, .balance = 2500},
  }};
  auto grouped = group_statement_items("Exercise Party", items);
  if (!grouped) return failed("statement", grouped.error().debug_text());
  auto doc = compile_typst_markup(env.world, statement_markup(profile, *grouped));
  if (!doc) return failed("statement", join_texts(doc.error(), "; "));
  auto pdf = export_pdf_bytes(*doc, "quorvane-exercise-statement", gate_pdf_timestamp(), Archival::No);
  if (!pdf) return failed("statement", join_texts(pdf.error(), "; "));
  return write_pdf(env, "statement", dir / "exercise-statement.pdf", *pdf);
}

// A failed step adds its check but no file. When all four steps pass, the report holds four checks
// and three files, as import reports none.
void take(ExerciseReport& report, StepOutcome outcome) {
  report.steps.push_back(std::move(outcome.step));
  if (outcome.file) report.files.push_back(std::move(*outcome.file));
}

}  // namespace

GateResult<ExerciseReport> run_exercise(GateEnv& env) {
  ExerciseReport report;
  // The random part of the name keeps two runs at the same time from sharing a folder.
  report.temp_dir = gate_temp_root() / ("quorvane-exercise-" + new_uuid_v4());
  // A copy: the report is moved out on return, before the folder goes.
  const std::filesystem::path dir = report.temp_dir;
  if (auto made = env.files.create_folders(dir); !made) {
    return unexpected("create_dir_all " + dir.string() + ": " + made.error().text());
  }
  // The folder goes whatever happens inside, a thrown fault included.
  struct Remove {
    // Held by reference, so dir has to be declared before this guard: locals are destroyed in
    // reverse order, and the path is then still alive when the destructor reads it.
    const std::filesystem::path& dir;
    ~Remove() { remove_gate_folder(dir); }
  } remove{dir};

  const Profile profile = read_gate_fixture();
  const auto pack_path = dir / "exercise.cvpack";
  // Written by the export step through a reference and read by the import step. Import never sees
  // an unset count, because a failed export returns first.
  std::uint64_t type_count = 0;
  // run_walled passes back only a GateCheck, so the written file leaves the body through a
  // captured variable and is joined with the check again afterwards.
  auto walled = [](const char* name, const std::function<StepOutcome()>& body) {
    std::optional<WrittenFile> file;
    GateCheck step = run_walled(name, [&] {
      StepOutcome o = body();
      file = std::move(o.file);
      return std::move(o.step);
    });
    // Keeps the rule that a failed step carries no file, whatever the body had stored before the
    // Fail.
    if (std::holds_alternative<gate_outcome::Fail>(step.outcome)) file.reset();
    return StepOutcome{std::move(step), std::move(file)};
  };

  take(report, walled("export", [&] { return export_step(env, profile, pack_path, type_count); }));
  // A failed export is still answered as a report, with one step in it, and not as an error.
  if (gate_has_failure(report.steps)) return report;
  take(report, walled("import", [&] { return import_step(env, dir, pack_path, type_count); }));
  take(report, walled("render", [&] { return render_step(env, profile, dir); }));
  take(report, walled("statement", [&] { return statement_step(env, profile, dir); }));
  return report;
}

std::string format_exercise_report(const ExerciseReport& report) {
  std::string out = "--exercise (temp dir: " + report.temp_dir.string() + ")\n";
  std::size_t passed = 0;
  for (const auto& s : report.steps) {
    out += format_gate_line(s);
    out += '\n';
    if (std::holds_alternative<gate_outcome::Pass>(s.outcome)) ++passed;
  }
  const std::string counts = std::to_string(passed) + "/" + std::to_string(report.steps.size());
  // The second number counts the steps that ran, not the four planned: a failed export gives
  // "0/1", a failed statement after three good steps "3/4". The written files are left out of a
  // failing report.
  if (gate_has_failure(report.steps)) {
    out += "EXERCISE FAIL  " + counts + " steps passed\n";
    return out;
  }
  std::uint64_t bytes = 0;
  for (const auto& f : report.files) bytes += f.bytes;
  out += "EXERCISE OK  " + counts + " steps, wrote " + std::to_string(report.files.size()) +
         " files, " + std::to_string(bytes) + " bytes total\n";
  // The folder's removal was already attempted when run_exercise returned, so these paths tell
  // where the files were, not where to find them.
  for (const auto& f : report.files) {
    out += "      " + f.path.string() + "  " + std::to_string(f.bytes) + " bytes\n";
  }
  return out;
}

}  // namespace quorvane

/*
 * Gives each issuing test a fresh database, an empty documents root and a typesetting world, so
 * that a test only has to save a draft, issue it and look at the result. The constructor creates
 * the profile and reads its invoice type back into `invoice`, which the draft, layout and counter
 * helpers all rely on. Issuing goes through `env`, and what it left behind is read from the folder
 * and the type's row. The free functions run command-line tools on the PDFs.
 */
#pragma once
// A database file with one profile (its nine built-in types) and drafts of
// its invoice type, a documents root, and the typesetting world the issues
// of a test share; small readers of what issuing left behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/documents.h"
#include "db/profiles.h"
#include "db/types.h"
#include "db/documents_fixture.h"
#include "db/profiles_fixture.h"
#include "pdfstore/issue.h"

namespace quorvane::testing {

inline constexpr std::string_view kProfileId = "3f2a9c1e-0000-4000-8000-000000000001";

class IssueFixture : public ::testing::Test {
 protected:
  IssueFixture() {
    Profile p = sample_profile(std::string(kProfileId));
    p.display_name = "Atelier Nord";
    auto created = create_profile_with_defaults(file.db(), p, "en");
    if (!created) ADD_FAILURE() << created.error().text();
    auto types = select_doc_types_by_profile(file.db(), kProfileId, false);
    if (!types) {
      ADD_FAILURE() << types.error().text();
      return;
    }
    const std::vector<DocType> list = std::move(types).value();
    for (const DocType& t : list) {
      if (t.name == "Invoice") invoice = t;
    }
    // ADD_FAILURE does not throw, so a failed creation still reaches this check, which also
    // catches a profile without a type named "Invoice".
    EXPECT_FALSE(invoice.id.empty());
  }

  // Saves a draft of the invoice type with a few lines.
  Document add_draft(std::string id, std::string party = "Globex Corporation", int lines = 3) {
    Document d;
    d.id = std::move(id);
    d.profile_id = std::string(kProfileId);
    d.doc_type_id = invoice.id;
    d.status = Status::draft;
    d.party.name = std::move(party);
    d.issue_date = "2026-03-01";
    d.currency = "EUR";
    // Copied from `invoice` as it is now: a later `set_type_layout` leaves drafts already saved
    // with their old layout.
    d.layout = invoice.layout;
    for (int i = 0; i < lines; ++i) {
      Line l;
      l.id = "l" + std::to_string(i);
      l.description = "Consulting " + std::to_string(i);
      l.qty = 100;
      l.unit_price = 1250000;
      l.tax_rate = 20000;
      d.lines.push_back(l);
    }
    auto saved = save_draft_row(file.db(), d, std::nullopt);
    if (!saved) ADD_FAILURE() << saved.error().text();
    return d;
  }

  void set_type_layout(const Layout& layout) {
    invoice.layout = layout;
    auto saved = save_doc_type(file.db(), invoice);
    if (!saved) ADD_FAILURE() << saved.error().text();
  }

  PdfStoreResult<IssueResult> issue(std::string_view id) { return issue(file.db(), id); }
  PdfStoreResult<IssueResult> issue(Connection& db, std::string_view id) {
    return issue_draft_document(db, env, docs_root(), id);
  }

  std::filesystem::path docs_root() const { return docs.path() / "docs"; }
  std::filesystem::path profile_folder() const {
    // Must match the display name set in the constructor and the first eight characters of
    // `kProfileId`.
    return docs_root() / "Quorvane" / "Atelier Nord (3f2a9c1e)";
  }
  // The PDF files under the documents root, by name.
  std::vector<std::string> pdfs() const {
    std::vector<std::string> out;
    // Iterating a missing directory would throw, and nothing creates the root before the first
    // issue.
    if (!std::filesystem::exists(docs_root())) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(docs_root())) {
      // Names are not filtered by extension, so a leftover ".d1.pdf.partial" is listed too.
      // `is_regular_file` follows links, so a dangling one is only caught by `is_symlink`.
      if (e.is_regular_file() || e.is_symlink()) out.push_back(e.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::int64_t next_number(Connection& db) {
    return int_of(db, "SELECT next_number FROM doc_types WHERE id = '" + invoice.id + "'");
  }

  DbFile file;
  TempDir docs;
  DocType invoice;
  // Declared before `env`, whose initializer dereferences it.
  std::shared_ptr<TypesettingWorld> world = new_typst_world();
  PdfStoreEnv env{.files = platform::real_files(), .world = *world};
};

// The standard output of `command` and its exit status.
struct ToolRun {
  std::string out;
  int status = -1;
};

inline ToolRun run_tool(const std::string& command) {
  ToolRun r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // This is a wait status, not the bare exit code: 0 means success, but on Linux an exit code of 3
  // arrives as 768.
  r.status = pclose(p);
  return r;
}

// Closes the quotes around each single quote: it's becomes 'it'\''s'.
inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace quorvane::testing

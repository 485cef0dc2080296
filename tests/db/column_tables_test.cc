#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/document_briefs.h"
#include "db/documents.h"
#include "db/profiles.h"
#include "support/db_readers.h"

namespace quorvane {
namespace {

using Names = std::vector<std::string>;

Names sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

Names of(const std::vector<std::string_view>& names) { return {names.begin(), names.end()}; }

// Each stored table's column table against the table the schema creates:
// every column named once and none missing, so a column added by a schema
// step without its row (or a row without its step) fails here.
TEST(ColumnTables, NameEveryColumnOfTheCreatedTableOnce) {
  Connection db = open_memory_database().value();
  const struct {
    const char* table;
    Names rows;
  } cases[] = {
      {"documents", of(documents_column_names())},
      {"document_pdfs", of(document_pdfs_column_names())},
      {"profiles", of(profiles_column_names())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const Names created =
        testing::rows_of(db, std::string("SELECT name FROM pragma_table_info('") + c.table + "')");
    EXPECT_EQ(sorted(c.rows), sorted(created));
  }
}

// A brief reads only columns the documents table has.
TEST(ColumnTables, BriefsReadColumnsOfTheDocumentsTable) {
  Connection db = open_memory_database().value();
  const Names created = testing::rows_of(db, "SELECT name FROM pragma_table_info('documents')");
  for (const std::string_view name : document_brief_column_names()) {
    EXPECT_NE(std::find(created.begin(), created.end(), name), created.end()) << name;
  }
}

}  // namespace
}  // namespace quorvane

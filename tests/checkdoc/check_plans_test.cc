// The two lookups of the checks search an index instead of scanning every
// document of every profile.

#include <gtest/gtest.h>

#include <string>

#include "checkdoc/check_typed.h"
#include "db/database.h"
#include "db/queries.h"

namespace quorvane {
namespace {

// Asks SQLite for the plan without running the query itself, so its parameters can stay unbound.
// Column 3 of each plan row holds the readable detail, and the details are joined one to a line
// for searching. A failed prepare gives an empty text.
std::string plan_of(Connection& db, const std::string& sql) {
  auto stmt = db.prepare("EXPLAIN QUERY PLAN " + sql);
  EXPECT_TRUE(stmt);
  std::string joined;
  while (stmt) {
    auto row = stmt->step();
    if (!row || !*row) break;
    joined += stmt->read_text(3).value() + "\n";
  }
  return joined;
}

TEST(CheckLookups, SearchAnIndex) {
  Connection db = open_memory_database().value();
  const std::string select(kCheckCandidateSelect);
  const std::string by_number = plan_of(db, select + std::string(kCheckCandidatesByNumber));
  EXPECT_NE(by_number.find("SEARCH d USING INDEX idx_documents_number_nocase"), std::string::npos) << by_number;
  const std::string by_digest = plan_of(db, select + std::string(row_sql::kCheckedByDigest));
  EXPECT_NE(by_digest.find("SEARCH d USING INDEX idx_documents_pdf_sha256_lower"), std::string::npos) << by_digest;
  // Just scans of d are refused here; the plan may treat other tables as it likes.
  for (const std::string& plan : {by_number, by_digest}) EXPECT_EQ(plan.find("SCAN d"), std::string::npos) << plan;
}

}  // namespace
}  // namespace quorvane

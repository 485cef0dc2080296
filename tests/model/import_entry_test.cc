#include "model/import_entry.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(ImportDocumentClassifier, FirstClaimOfANumberWins) {
  ImportDocumentClassifier c;
  const std::optional<std::string> none;
  const std::optional<std::string> inv7 = "INV-7";
  // Numberless drafts are always new.
  EXPECT_EQ(c.classify("p", none, false, false), ImportEntryStatus::new_);
  EXPECT_EQ(c.classify("p", none, false, false), ImportEntryStatus::new_);
  // The first document with a free number claims it for the rest of the pack.
  EXPECT_EQ(c.classify("p", inv7, false, false), ImportEntryStatus::new_);
  EXPECT_EQ(c.classify("p", inv7, false, false), ImportEntryStatus::duplicate);
  // Another profile has its own numbers; a known id wins over a taken number.
  EXPECT_EQ(c.classify("q", inv7, false, false), ImportEntryStatus::new_);
  EXPECT_EQ(c.classify("q", inv7, true, true), ImportEntryStatus::already_present);
  // Taken on the device: a duplicate, which claims nothing further.
  EXPECT_EQ(c.classify("r", inv7, false, true), ImportEntryStatus::duplicate);
  EXPECT_EQ(c.classify("r", inv7, false, false), ImportEntryStatus::new_);
}

TEST(NumberingChoices, AfterMaxIsTheLarger) {
  EXPECT_EQ(numbering_choices(12, 40), (NumberingChoices{12, 40, 12, 40}));
  EXPECT_EQ(numbering_choices(40, 12), (NumberingChoices{40, 12, 40, 40}));
}

}  // namespace
}  // namespace quorvane

/*
 * Checks the naming rules for finished files and for hidden temporaries, purely on strings without
 * touching a disk. Numbered names are built from stem, counter and extension, then split again, so
 * writer and reader must agree on what counts as a counter. Temporaries are sorted by name alone
 * into those that may be removed outright and those that lead back to a document id.
 */
#include "pdfstore/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvane {
namespace {

TEST(NumberedFileNames, ReadBackToTheirStemAndCounter) {
  struct Case {
    std::string_view stem;
    int n;
    std::string_view extension;
    std::string_view name;
  };
  // Counter 1 is the plain name without a suffix. Only the last parenthesis is read as the
  // counter, so "A (b) (3).pdf" splits into "A (b)" and 3.
  const Case cases[] = {
      {.stem = "INV-0001 Acme", .n = 1, .extension = ".pdf", .name = "INV-0001 Acme.pdf"},
      {.stem = "INV-0001 Acme", .n = 2, .extension = ".pdf", .name = "INV-0001 Acme (2).pdf"},
      {.stem = "INV-0001 Acme", .n = 99999, .extension = ".pdf", .name = "INV-0001 Acme (99999).pdf"},
      {.stem = "Document", .n = 10, .extension = ".pdf", .name = "Document (10).pdf"},
      {.stem = "A (b)", .n = 3, .extension = ".pdf", .name = "A (b) (3).pdf"},
      {.stem = "", .n = 2, .extension = ".pdf", .name = " (2).pdf"},
      {.stem = "Range summary", .n = 4, .extension = ".csv", .name = "Range summary (4).csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbered_file_name(c.stem, c.n, c.extension), c.name) << c.name;
    // Splitting strips only the PDF extension, so the .csv row is checked in the writing direction
    // alone.
    if (c.extension == kPdfExtension) {
      EXPECT_EQ(split_numbered_file_name(c.name), (NumberedName{std::string(c.stem), c.n})) << c.name;
    }
  }
  EXPECT_EQ(numbered_file_name("x", 2), "x (2).pdf");
}

TEST(NumberedFileNames, OnlyACounterOfTwoOrMoreWithoutLeadingZeroIsOne) {
  struct Case {
    std::string_view name;
    NumberedName want;
  };
  // Whatever numbered_file_name wouldn't write as a counter stays in the stem with counter 1. That
  // covers 99999999999, which doesn't fit a 32-bit int. The extension is matched by case, so "A
  // (2).PDF" stays whole, yet a name with no extension still gives up its counter.
  const Case cases[] = {
      {.name = "A (1).pdf", .want = {"A (1)", 1}},
      {.name = "A (0).pdf", .want = {"A (0)", 1}},
      {.name = "A (02).pdf", .want = {"A (02)", 1}},
      {.name = "A ().pdf", .want = {"A ()", 1}},
      {.name = "A (-2).pdf", .want = {"A (-2)", 1}},
      {.name = "A (2x).pdf", .want = {"A (2x)", 1}},
      {.name = "A(2).pdf", .want = {"A(2)", 1}},
      {.name = "A (99999999999).pdf", .want = {"A (99999999999)", 1}},
      {.name = "A (2)", .want = {"A", 2}},
      {.name = "A (2).PDF", .want = {"A (2).PDF", 1}},
      {.name = "A.pdf", .want = {"A", 1}},
      {.name = ".pdf", .want = {"", 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_numbered_file_name(c.name), c.want) << c.name;
}

TEST(HiddenFileNames, EachTemporaryIsKnownForWhatItIs) {
  const std::string report = report_temporary_name();
  EXPECT_TRUE(report.starts_with(".report-") && report.ends_with(".partial")) << report;
  // Two calls in a row must differ, so that two reports under way don't share a temporary.
  EXPECT_NE(report, report_temporary_name());
  EXPECT_TRUE(removable_temporary(report));
  EXPECT_EQ(document_id_of_temporary(report), std::nullopt);

  for (const std::string_view name : {".qv-1234.part", ".report-x.partial"}) {
    EXPECT_TRUE(removable_temporary(name)) << name;
  }
  // ".report-x.pdf.partial" has the form of a document's temporary, for the id "report-x", so its
  // report-like start doesn't make it removable.
  for (const std::string_view name :
       {".d1.pdf.partial", ".report-x.pdf.partial", "report-x.partial", ".qv-1234", "x.pdf", ".=2e2e.pdf.partial"}) {
    EXPECT_FALSE(removable_temporary(name)) << name;
  }

  // The hex form is read back only in the lower case it is written in.
  EXPECT_EQ(pdf_temporary_name("../x"), ".=2e2e2f78.pdf.partial");
  // An id that isn't plain is written as "=" and the hex of its bytes: "../x" gives 2e 2e 2f 78,
  // which keeps the slash out of the file name.
  EXPECT_EQ(document_id_of_temporary(".=2e2e2f78.pdf.partial"), "../x");
  EXPECT_EQ(document_id_of_temporary(".=2E2E2F78.pdf.partial"), std::nullopt);
}

}  // namespace
}  // namespace quorvane

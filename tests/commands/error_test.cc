/*
 * Pins down what a CommandError shows to its callers: a kind, a text, an optional detail list, and
 * whether a storage failure lies beneath it. Errors from the database, money, status, PIN, import
 * and PDF modules go in through factory functions, and the tests read the result back through its
 * accessors. The kind and the storage flag must come from the wrapped error's type and never from
 * its wording, so several cases pair identical texts with different expected results. The last
 * tests cover early return through QV_TRY and the debug text format that some messages are built
 * from.
 */
#include "app/error.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "import/errors.h"
#include "model/status.h"
#include "pdfstore/error.h"
#include "security/pin.h"

namespace quorvane {
namespace {

using Kind = CommandError::Kind;

// Stand-ins for the wrapped errors of other modules, which are taken by
// their text or debug text alone.
struct TextError {
  // Returned unchanged by text(), so a case that wraps this struct expects exactly this string
  // back.
  std::string t;
  std::string text() const { return t; }
};

// Each row builds an error through one factory and states the kind and exact text it must give.
// The texts are compared in full, so a change of wording, case or punctuation in any of them fails
// here.
TEST(CommandError, EveryVariantShowsItsText) {
  // Two messages show the separator: typeset joins them as "unknown font; missing file". The
  // single message below shows that no separator is left at the end.
  const std::vector<std::string> two = {"unknown font", "missing file"};
  const std::vector<std::string> one = {"unknown font"};
  // Rows fill these fields by position, so reordering the fields means reordering every row.
  struct Case {
    CommandError e;
    Kind kind;
    std::string text;
  };
  // The factory does not always fix the kind. Through db, not_draft becomes NotDraft and not_found
  // becomes NotFound, while a duplicate or a JSON error stays Db. Through money, overflow becomes
  // Overflow, and so does direct construction from a MoneyError. The mark_store factory does no
  // such sorting: its not_found keeps the kind MarkStore. A currency code is echoed as given, so
  // "xXx " keeps its case and trailing space.
  const Case cases[] = {
      {CommandError::db(DbError::duplicate()), Kind::Db, "refused: duplicate"},
      {CommandError::db(DbError::not_draft()), Kind::NotDraft, "refused: not a draft"},
      {CommandError::db(DbError::json("expected value at line 1 column 1")), Kind::Db,
       "json error: expected value at line 1 column 1"},
      {CommandError::db(DbError::not_found()), Kind::NotFound, "not found"},
      {CommandError::money(MoneyError::too_many_decimal_places(2)), Kind::Money, "TooManyDecimalPlaces { max: 2 }"},
      {CommandError::money(MoneyError::negative_not_allowed()), Kind::Money, "NegativeNotAllowed"},
      {CommandError::money(MoneyError::discount_exceeds_line()), Kind::Money, "DiscountExceedsLine"},
      {CommandError::money(MoneyError::overflow()), Kind::Overflow, "Overflow"},
      {CommandError(MoneyError::overflow()), Kind::Overflow, "Overflow"},
      {CommandError::transition(StatusTransitionError::invalid_transition(Status::issued, Status::draft)),
       Kind::Transition, "InvalidTransition { from: Issued, to: Draft }"},
      {CommandError::transition(StatusTransitionError::void_refused_payments_exist()), Kind::Transition,
       "VoidRefusedPaymentsExist"},
      {CommandError::typeset(two), Kind::Typeset, "unknown font; missing file"},
      {CommandError::typeset(one), Kind::Typeset, "unknown font"},
      {CommandError::image(TextError{"the image is larger than 2 MiB"}), Kind::Image,
       "the image is larger than 2 MiB"},
      {CommandError::mark_store(DbError::not_found()), Kind::MarkStore, "not found"},
      {CommandError::mark_store(TextError{"not an image"}), Kind::MarkStore, "not an image"},
      {CommandError::json(json::JsonError{"trailing characters at line 1 column 3"}), Kind::Json,
       "trailing characters at line 1 column 3"},
      {CommandError::not_found(), Kind::NotFound, "not found"},
      {CommandError::not_issued(), Kind::NotIssued, "refused: this document has not been issued yet"},
      {CommandError::locked(), Kind::Locked, "refused: locked"},
      {CommandError::no_such_currency("xXx "), Kind::NoSuchCurrency, "unknown currency code: xXx "},
      {CommandError::credit_note_self(), Kind::CreditNoteSelf, "refused: a credit note cannot reference itself"},
      {CommandError::not_credit_note(), Kind::NotCreditNote,
       "refused: only a credit note may reference an original document"},
      {CommandError::link_other_profile(), Kind::LinkOtherProfile,
       "refused: the original document is in a different profile"},
      {CommandError::link_other_currency(), Kind::LinkOtherCurrency,
       "refused: the original document is in a different currency"},
      {CommandError::credit_target("refused: EST-1 is an estimate: a credit note corrects an issued invoice", "estimate",
                                   "EST-1"),
       Kind::CreditTarget, "refused: EST-1 is an estimate: a credit note corrects an issued invoice"},
      {CommandError::document_void(), Kind::DocumentVoid, "refused: this document is Void"},
      {CommandError::payment_before_issue(), Kind::PaymentBeforeIssue,
       "refused: issue this document before recording a payment"},
      {CommandError::not_sales_document(), Kind::NotSalesDocument, "refused: only a sales document takes a payment"},
      {CommandError::target_type_other_profile(), Kind::TargetTypeOtherProfile,
       "refused: the target type is in a different profile"},
      {CommandError::export_error(TextError{"no profile selected"}), Kind::Export, "no profile selected"},
      {CommandError::import_error(TextError{"not a data pack"}), Kind::Import, "not a data pack"},
      {CommandError::imported_duplicate(), Kind::ImportedDuplicate,
       "refused: this document is an imported duplicate and is read-only"},
      {CommandError::pin(TextError{"refused: wrong PIN"}), Kind::Pin, "refused: wrong PIN"},
      {CommandError::message("Windows Hello is not available."), Kind::Message, "Windows Hello is not available."},
      {CommandError::file_rejected("refused: report.pdf is not a PDF"), Kind::FileRejected,
       "refused: report.pdf is not a PDF"},
      {CommandError::from(MoneyCommandError::locked()), Kind::Locked, "refused: locked"},
      {CommandError::from(MoneyCommandError::unknown_currency({"usd1"})), Kind::NoSuchCurrency,
       "unknown currency code: usd1"},
  };
  // The array takes its size from its rows, so a new row is checked without any count to update.
  for (const auto& c : cases) {
    // The expected text is printed on failure because it identifies the row.
    EXPECT_EQ(c.e.kind(), c.kind) << c.text;
    EXPECT_EQ(command_error_display(c.e), c.text);
  }
}

// The page says a refused status change from its detail alone.
TEST(CommandError, ARefusedStatusChangeCarriesItsReasonAndStatuses) {
  // Void to issued is used so that both statuses differ from the issued to draft pair in the table
  // above.
  const auto move = CommandError::transition(StatusTransitionError::invalid_transition(Status::void_, Status::issued));
  // The detail uses lower-case words such as "void", unlike the error's text, which writes
  // statuses as "Issued" or "Draft". The vector comparison also fixes the order: reason, from, to.
  EXPECT_EQ(move.detail(), (std::vector<ErrorDetail>{{"reason", "invalid_transition"}, {"from", "void"}, {"to", "issued"}}));
  const auto paid = CommandError::transition(StatusTransitionError::void_refused_payments_exist());
  // With no statuses to report, from and to stay in the list with empty values, so the list has
  // the same three keys for both reasons.
  EXPECT_EQ(paid.detail(),
            (std::vector<ErrorDetail>{{"reason", "payments_exist"}, {"from", std::nullopt}, {"to", std::nullopt}}));
}

// The engine's message is kept behind the prefix "sqlite error: ". A unique constraint failure is
// the contrast: its own message, "UNIQUE failed", is replaced.
TEST(CommandError, AnSqliteFailureKeepsTheEnginesMessage) {
  const auto e = CommandError::db(DbError(SqliteError::engine(SQLITE_BUSY, "database is locked")));
  EXPECT_EQ(e.kind(), Kind::Db);
  EXPECT_EQ(e.text(), "sqlite error: database is locked");
  // Any constraint failure reaches the page as a duplicate.
  EXPECT_EQ(CommandError::db(DbError(SqliteError::engine(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE failed"))).text(),
            "refused: duplicate");
}

// Whether an engine failure lies under an error decides how the frame
// answers a body that committed first, so it is kept through every kind
// that wraps a storage error, and never read from the words.
TEST(CommandError, SaysWhetherAStorageFailureLiesUnderIt) {
  // Two different failures count as storage failures: an error from the engine, and stored JSON
  // that cannot be read.
  const DbError engine(SqliteError::engine(SQLITE_IOERR, "disk I/O error"));
  const DbError column = DbError::json("expected value at line 1 column 1");
  struct Case {
    // Printed when a row fails, since several rows share the same text.
    std::string_view name;
    CommandError e;
    bool storage;
  };
  // Most wrappers appear with a storage failure and with an ordinary refusal, so neither answer
  // can come from the wrapper alone. The "passed on" and "words only" rows carry the same
  // sentence, yet only the one made by storage_message counts. TextError offers nothing but words,
  // so it gives false.
  const Case cases[] = {
      {"engine", CommandError::db(engine), true},
      {"stored json", CommandError::db(column), true},
      {"duplicate", CommandError::db(DbError::duplicate()), false},
      {"refused", CommandError::db(DbError::refused("the counter is at its maximum")), false},
      {"not found", CommandError::db(DbError::not_found()), false},
      {"mark store", CommandError::mark_store(engine), true},
      {"mark store not found", CommandError::mark_store(DbError::not_found()), false},
      {"pin", CommandError::pin(PinError(engine)), true},
      {"wrong pin", CommandError::pin(PinError::wrong_pin()), false},
      {"import", CommandError::import_error(ImportError::db(engine)), true},
      {"import duplicate", CommandError::import_error(ImportError::db(DbError::duplicate())), false},
      {"import refused", CommandError::import_error(ImportError::no_manifest()), false},
      {"export", CommandError::export_error(ExportError::db(column)), true},
      {"issue", CommandError::message_of(PdfStoreError::db(engine)), true},
      {"passed on", CommandError::message_of(PdfStoreError::storage_message("sqlite error: disk I/O error")), true},
      {"issue refused", CommandError::message_of(PdfStoreError::message("refused: cut off")), false},
      {"words only", CommandError::message("sqlite error: disk I/O error"), false},
      {"json words only", CommandError::json("json error: trailing characters"), false},
      {"text only", CommandError::import_error(TextError{"sqlite error: disk I/O error"}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.e.storage_failure(), c.storage) << c.name;
  // The text is the wrapped error's, unchanged.
  EXPECT_EQ(CommandError::import_error(ImportError::db(engine)).text(), "sqlite error: disk I/O error");
  // PdfStoreError goes in through message_of, and its text also comes out without an added prefix.
  EXPECT_EQ(CommandError::message_of(PdfStoreError::db(engine)).text(), "sqlite error: disk I/O error");
}

// The system's wording differs between platforms, so the expected message is taken from the same
// error code instead of being written out. The suffix is literal because ENOENT is 2.
TEST(CommandError, AnOperatingSystemFailureShowsItsMessageAndCode) {
  const auto e = CommandError::io(std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(e.kind(), Kind::Io);
  EXPECT_EQ(e.text(), std::error_code(ENOENT, std::system_category()).message() + " (os error 2)");
}

// QV_TRY must leave the enclosing function on failure and turn the lower module's error into a
// CommandError on the way out.
TEST(CommandError, LowerErrorsPassThroughTry) {
  // The return type is spelled out because both error types have to convert to it; the only plain
  // return gives an int.
  const auto body = [](bool money) -> CommandResult<int> {
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument in two.
    if (money) QV_TRY((Result<void, MoneyError>(unexpected(MoneyError::overflow()))));
    QV_TRY((Result<void, DbError>(unexpected(DbError::not_found()))));
    // Not reached, because the line above fails on every call that gets that far; it gives the
    // lambda an ordinary success path.
    return 1;
  };
  // With true, the money error returns first. Had the first QV_TRY not returned, the text would be
  // "not found".
  EXPECT_EQ(body(true).error().text(), "Overflow");
  EXPECT_EQ(body(false).error(), CommandError::not_found());
}

// A name without fields stands alone, with no braces. Fields follow as "name: value" inside spaced
// braces, separated by commas, in the order given.
TEST(CommandError, DebugFormRule) {
  EXPECT_EQ(debug_form("Overflow"), "Overflow");
  EXPECT_EQ(debug_form("TooManyDecimalPlaces", {{"max", "3"}}), "TooManyDecimalPlaces { max: 3 }");
  EXPECT_EQ(debug_form("InvalidTransition", {{"from", "Void"}, {"to", "Issued"}}),
            "InvalidTransition { from: Void, to: Issued }");
  // The money error's own debug text follows the same rule.
  EXPECT_EQ(MoneyError::too_many_decimal_places(2).debug_text(), debug_form("TooManyDecimalPlaces", {{"max", "2"}}));
}

}  // namespace
}  // namespace quorvane

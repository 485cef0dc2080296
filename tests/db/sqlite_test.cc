#include "db/sqlite.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>

#include "db/database.h"
#include "db/fault.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::int_of;
using testing::rows_of;

Connection memory() { return Connection::open(":memory:").value(); }

enum class Read { Text, OptText, I64, OptI64, I32, OptI32, U32, OptU32, Flag, Blob, OptBlob };

template <class T>
std::string show(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return "'" + v + "'";
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    std::string s = "[";
    for (auto b : v) s += std::to_string(b) + ",";
    return s + "]";
  } else if constexpr (requires { v.has_value(); }) {
    return v ? show(*v) : "none";
  } else {
    return std::to_string(v);
  }
}

template <class T>
std::string show(const SqlResult<T>& r) {
  return r ? show(*r) : "!" + r.error().message;
}

std::string read_as(const Statement& s, Read read) {
  switch (read) {
    case Read::Text: return show(s.read_text(0));
    case Read::OptText: return show(s.read_optional_text(0));
    case Read::I64: return show(s.read_i64(0));
    case Read::OptI64: return show(s.read_optional_i64(0));
    case Read::I32: return show(s.read_i32(0));
    case Read::OptI32: return show(s.read_optional_i32(0));
    case Read::U32: return show(s.read_u32(0));
    case Read::OptU32: return show(s.read_optional_u32(0));
    case Read::Flag: return show(s.read_flag(0));
    case Read::Blob: return show(s.read_blob(0));
    case Read::OptBlob: return show(s.read_optional_blob(0));
  }
  return "?";
}

struct ReadCase {
  const char* value;  // an SQL expression
  Read read;
  const char* want;  // the value shown, or "!" and the error's text
};

constexpr ReadCase kReadCases[] = {
    // Text reads take TEXT only, and only when it is valid UTF-8.
    {.value = "'caf\xc3\xa9'", .read = Read::Text, .want = "'caf\xc3\xa9'"},
    {.value = "''", .read = Read::Text, .want = "''"},
    {.value = "''", .read = Read::OptText, .want = "''"},
    {.value = "NULL", .read = Read::OptText, .want = "none"},
    {.value = "NULL", .read = Read::Text, .want = "!Invalid column type Null at index: 0, name: v"},
    {.value = "5", .read = Read::Text, .want = "!Invalid column type Integer at index: 0, name: v"},
    {.value = "5", .read = Read::OptText, .want = "!Invalid column type Integer at index: 0, name: v"},
    {.value = "X'41'", .read = Read::Text, .want = "!Invalid column type Blob at index: 0, name: v"},
    {.value = "CAST(X'41FF' AS TEXT)", .read = Read::Text, .want = "!Invalid UTF-8 text at index: 0, name: v"},
    {.value = "CAST(X'EDA080' AS TEXT)", .read = Read::OptText, .want = "!Invalid UTF-8 text at index: 0, name: v"},
    {.value = "CAST(X'C0AF' AS TEXT)", .read = Read::Text, .want = "!Invalid UTF-8 text at index: 0, name: v"},
    // Integer reads take INTEGER only, within the field's range.
    {.value = "-9223372036854775808", .read = Read::I64, .want = "-9223372036854775808"},
    {.value = "'5'", .read = Read::I64, .want = "!Invalid column type Text at index: 0, name: v"},
    {.value = "1.0", .read = Read::I64, .want = "!Invalid column type Real at index: 0, name: v"},
    {.value = "NULL", .read = Read::I64, .want = "!Invalid column type Null at index: 0, name: v"},
    {.value = "NULL", .read = Read::OptI64, .want = "none"},
    {.value = "2147483647", .read = Read::I32, .want = "2147483647"},
    {.value = "-2147483648", .read = Read::I32, .want = "-2147483648"},
    {.value = "2147483648", .read = Read::I32, .want = "!Integer 2147483648 out of range at index 0, name: v"},
    {.value = "-2147483649", .read = Read::OptI32, .want = "!Integer -2147483649 out of range at index 0, name: v"},
    {.value = "NULL", .read = Read::OptI32, .want = "none"},
    {.value = "4294967295", .read = Read::U32, .want = "4294967295"},
    {.value = "0", .read = Read::OptU32, .want = "0"},
    {.value = "4294967296", .read = Read::U32, .want = "!Integer 4294967296 out of range at index 0, name: v"},
    {.value = "-1", .read = Read::OptU32, .want = "!Integer -1 out of range at index 0, name: v"},
    {.value = "'7'", .read = Read::OptU32, .want = "!Invalid column type Text at index: 0, name: v"},
    {.value = "2", .read = Read::Flag, .want = "true"},
    {.value = "0", .read = Read::Flag, .want = "false"},
    {.value = "'1'", .read = Read::Flag, .want = "!Invalid column type Text at index: 0, name: v"},
    // Blob reads take BLOB only; an empty blob is an empty value, not NULL.
    {.value = "X'00FF'", .read = Read::Blob, .want = "[0,255,]"},
    {.value = "X''", .read = Read::Blob, .want = "[]"},
    {.value = "X''", .read = Read::OptBlob, .want = "[]"},
    {.value = "NULL", .read = Read::OptBlob, .want = "none"},
    {.value = "'ab'", .read = Read::Blob, .want = "!Invalid column type Text at index: 0, name: v"},
};

TEST(SqliteRead, ColumnReadsAreStrictAboutKindAndRange) {
  Connection db = memory();
  for (const auto& c : kReadCases) {
    auto stmt = db.prepare(std::string("SELECT ") + c.value + " AS v");
    ASSERT_TRUE(stmt) << c.value << ": " << stmt.error().message;
    ASSERT_TRUE(stmt->step().value()) << c.value;
    EXPECT_EQ(read_as(*stmt, c.read), c.want) << c.value << " read " << static_cast<int>(c.read);
  }
}

TEST(SqliteRead, ConversionFailuresBecomeSqliteStorageErrors) {
  Connection db = memory();
  auto stmt = db.prepare("SELECT '{' AS lines_json, 'bogus' AS purpose").value();
  ASSERT_TRUE(stmt.step().value());
  EXPECT_EQ(DbError(stmt.conversion_error(0, "EOF while parsing an object at line 1 column 1")).text(),
            "sqlite error: Conversion error from type Text at index: 0, EOF while parsing an object at line 1 "
            "column 1");
  EXPECT_EQ(DbError(stmt.invalid_column_type(1)).text(),
            "sqlite error: Invalid column type Text at index: 1, name: purpose");
  EXPECT_EQ(DbError(stmt.read_i64(1).error()).kind(), DbError::Kind::Sqlite);
}

TEST(SqliteBind, ValuesArriveVerbatimAsParameters) {
  Connection db = memory();
  auto stmt = db.prepare(
                    "SELECT quote(?1), quote(?2), quote(?3), quote(?4), quote(?5), quote(?6), quote(?7), "
                    "quote(?8), quote(?9)")
                  .value();
  const std::uint8_t bytes[] = {0x00, 0xab};
  ASSERT_TRUE(stmt.bind_all("x'); DROP TABLE t; --", std::string_view(), SqlBlob{}, std::optional<std::string>(),
                            true, INT64_MIN, SqlNull{}, SqlBlob{bytes}, std::optional<std::int32_t>(7)));
  ASSERT_TRUE(stmt.step().value());
  std::vector<std::string> got;
  for (int i = 0; i < 9; ++i) got.push_back(stmt.read_text(i).value());
  EXPECT_EQ(got, (std::vector<std::string>{"'x''); DROP TABLE t; --'", "''", "X''", "NULL", "1",
                                           "-9223372036854775808", "NULL", "X'00AB'", "7"}));
}

TEST(SqliteBind, WrongParameterCountIsRefusedBeforeStepping) {
  Connection db = memory();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(a, b);"));
  auto stmt = db.prepare("INSERT INTO t VALUES (?1, ?2)").value();
  auto r = stmt.bind_all("only one");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Wrong number of parameters passed to query. Got 1, needed 2");
  EXPECT_EQ(db.execute("INSERT INTO t VALUES (?1, ?2)", 1, 2, 3).error().message,
            "Wrong number of parameters passed to query. Got 3, needed 2");
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM t"), 0);
}

TEST(SqliteStatement, PrepareTakesOneStatementAndBatchesRunInOrder) {
  Connection db = memory();
  EXPECT_FALSE(db.prepare("CREATE TABLE a(x); CREATE TABLE b(x)"));
  EXPECT_TRUE(db.prepare("SELECT 1;  \n"));
  // The batch stops at its first failure; the statements before it stay.
  auto r = db.execute_batch("CREATE TABLE a(x);\nINSERT INTO a VALUES (1);\nINSERT INTO nope VALUES (2);\n"
                            "INSERT INTO a VALUES (3);");
  ASSERT_FALSE(r);
  EXPECT_EQ(DbError(r.error()).text(), "sqlite error: no such table: nope");
  EXPECT_EQ(rows_of(db, "SELECT x FROM a"), std::vector<std::string>{"1"});
  EXPECT_TRUE(db.execute_batch("  -- nothing but a comment\n"));
}

TEST(DbErrorText, EveryVariantHasItsText) {
  struct Case {
    DbError error;
    const char* text;
    const char* debug;
  };
  const Case cases[] = {
      {DbError(SqliteError::engine(SQLITE_ERROR, "no such table: x")), "sqlite error: no such table: x",
       "Sqlite(Engine(code 1, extended 1: no such table: x))"},
      {DbError(SqliteError::engine(SQLITE_IOERR_WRITE, "")), "sqlite error: disk I/O error",
       "Sqlite(Engine(code 10, extended 778: disk I/O error))"},
      {DbError::json("expected value at line 1 column 1"), "json error: expected value at line 1 column 1",
       "Json(expected value at line 1 column 1)"},
      {DbError::not_found(), "not found", "NotFound"},
      {DbError::not_draft(), "refused: not a draft", "NotDraft"},
      {DbError::type_in_use(), "refused: type is in use by a non-draft document", "TypeInUse"},
      {DbError::duplicate(), "refused: duplicate", "Duplicate"},
      // Every kind of constraint failure is a duplicate, and its message is dropped.
      {DbError(SqliteError::engine(SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed")),
       "refused: duplicate", "Duplicate"},
      {DbError(SqliteError::engine(SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: t.x")),
       "refused: duplicate", "Duplicate"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error.debug_text(), c.debug);
  }
}

TEST(SqliteTransaction, GuardsUndoUnlessCommittedOrReleased) {
  Connection db = memory();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x);"));
  {
    auto tx = Transaction::begin(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?1)", "dropped"));
  }
  {
    auto tx = Transaction::begin(db, Transaction::Mode::Immediate).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?1)", "kept"));
    ASSERT_TRUE(tx.commit());
  }
  {
    auto sp = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (?1)", "dropped"));
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(rows_of(db, "SELECT x FROM t"), std::vector<std::string>{"kept"});
}

TEST(SqliteTransaction, SavepointsNestInsideEachOtherAndInsideATransaction) {
  Connection db = memory();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x);"));
  {
    auto outer = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('a')"));
    {
      auto inner = Savepoint::open(db).value();
      ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('b')"));
    }
    {
      auto inner = Savepoint::open(db).value();
      ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('c')"));
      ASSERT_TRUE(inner.release());
    }
    EXPECT_TRUE(db.in_transaction());
    ASSERT_TRUE(outer.release());
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(rows_of(db, "SELECT x FROM t ORDER BY x"), (std::vector<std::string>{"a", "c"}));

  // A released savepoint inside a transaction is still undone with it.
  {
    auto tx = Transaction::begin(db).value();
    auto sp = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('d')"));
    ASSERT_TRUE(sp.release());
    EXPECT_TRUE(db.in_transaction());
  }
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM t"), 2);
}

// Undoing the outermost savepoint ends its transaction without a commit, so
// it needs no write and succeeds while every file call fails; undoing again,
// or after release, does nothing.
TEST(SqliteTransaction, UndoingTheOutermostSavepointWritesNothing) {
  testing::TempDir dir;
  Connection db = std::move(open_database_file(dir.file("u.sqlite3"))).value();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x);"));
  {
    auto sp = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('dropped')"));
    {
      ScopedDbFault fault({.nth = 1, .sites = static_cast<unsigned>(DbFaultSite::File), .persist = FaultPersist::Yes});
      EXPECT_TRUE(sp.rollback());
    }
    EXPECT_FALSE(db.in_transaction());
    EXPECT_TRUE(sp.rollback());
  }
  {
    auto sp = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('kept')"));
    ASSERT_TRUE(sp.release());
    EXPECT_TRUE(sp.rollback());
  }
  EXPECT_EQ(rows_of(db, "SELECT x FROM t"), std::vector<std::string>{"kept"});
}

// Once SQLite has rolled back the transaction under a live guard, nothing
// more runs until the guard is gone: the caller's later statements would
// otherwise be stored one by one, half of a piece of work.
TEST(SqliteTransaction, NothingRunsInATransactionSqliteRolledBack) {
  Connection db = memory();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x);"));
  {
    auto sp = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('a')"));
    ASSERT_TRUE(db.execute("ROLLBACK"));  // as SQLite does after some I/O errors
    EXPECT_TRUE(db.transaction_lost());
    const auto r = db.execute("INSERT INTO t VALUES ('b')");
    ASSERT_FALSE(r);
    EXPECT_EQ(DbError(r.error()).text(), "sqlite error: the transaction was rolled back by an earlier failure");
    EXPECT_FALSE(sp.release());
  }
  EXPECT_FALSE(db.transaction_lost());
  ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('c')"));
  EXPECT_EQ(rows_of(db, "SELECT x FROM t"), std::vector<std::string>{"c"});
}

// A disk that fails at the Nth file call of a transaction, for every N,
// once or from then on: where the fault comes decides the answer. Before
// COMMIT a statement fails and nothing is stored; within COMMIT the answer
// is plain, with nothing stored, until the commit record (the log frame
// that ends the transaction) is in the log, and from the record's page on
// the outcome is unknown: the record's page itself stores nothing here
// (the seam writes nothing of it), and after a failed sync of the log a
// disk that stays failed leaves the change to be found stored (one that
// recovers lets the close tidy the log away). Both guards that commit: the outermost
// savepoint's RELEASE and the transaction's COMMIT. The rows fill several
// pages, so the commit writes frames before its record.
TEST(SqliteTransaction, AFailedCommitIsPlainUntilItsRecordIsInTheLog) {
  enum class Answer { Plain, Unknown };
  struct Point {
    bool in_commit;
    Answer answer;
    bool stored;
    bool operator==(const Point&) const = default;
  };
  const auto name = [](const Point& p) {
    return std::string(p.in_commit ? "COMMIT " : "statement ") + (p.answer == Answer::Plain ? "plain" : "unknown") +
           (p.stored ? " stored" : " not stored");
  };
  for (const FaultPersist persist : {FaultPersist::Yes, FaultPersist::No}) {
    // The fault points in order, runs of the same outcome made one.
    std::vector<Point> expected = {
        {.in_commit = false, .answer = Answer::Plain, .stored = false},
        {.in_commit = true, .answer = Answer::Plain, .stored = false},
        {.in_commit = true, .answer = Answer::Unknown, .stored = false},
    };
    if (persist == FaultPersist::Yes) expected.push_back({.in_commit = true, .answer = Answer::Unknown, .stored = true});
    for (const bool savepoint : {true, false}) {
      SCOPED_TRACE(std::string(savepoint ? "savepoint" : "transaction") +
                   (persist == FaultPersist::Yes ? ", the disk failed from then on" : ", one failed call"));
      std::vector<Point> seen;
      std::size_t plain_in_commit = 0;
      for (std::uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE("file call " + std::to_string(nth));
        testing::TempDir dir;
        const std::string path = dir.file("c.sqlite3");
        SqlResult<void> outcome;
        bool in_commit = false;
        bool fired = false;
        {
          std::optional<Connection> db(Connection::open(path).value());
          ASSERT_TRUE(db->execute_batch("PRAGMA journal_mode = WAL; CREATE TABLE t(x);"));
          (void)take_commit_outcome_unknown();
          std::optional<Savepoint> sp;
          std::optional<Transaction> tx;
          // A failing disk stays failed until the connection is closed, so
          // that the close cannot tidy the log away.
          ScopedDbFault fault({.nth = nth, .sites = static_cast<unsigned>(DbFaultSite::File), .persist = persist});
          if (savepoint) {
            sp.emplace(Savepoint::open(*db).value());
          } else {
            tx.emplace(Transaction::begin(*db).value());
          }
          outcome = db->execute(
              "INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
              "SELECT hex(randomblob(1500)) FROM n");
          if (outcome) {
            in_commit = !db_fault_fired();
            outcome = savepoint ? sp->release() : tx->commit();
          }
          if (!outcome) {
            EXPECT_EQ(take_commit_outcome_unknown(), outcome.error().commit_outcome_unknown);
          }
          sp.reset();
          tx.reset();
          db.reset();
          fired = db_fault_fired();
        }
        Connection reopened = testing::open_raw(path);
        const bool stored = int_of(reopened, "SELECT COUNT(*) FROM t") == 3;
        if (outcome || !fired) {
          EXPECT_TRUE(stored);
          if (!fired) break;
          continue;
        }
        const Point point{.in_commit = in_commit,
                          .answer = outcome.error().commit_outcome_unknown ? Answer::Unknown : Answer::Plain,
                          .stored = stored};
        if (point.in_commit && point.answer == Answer::Plain) ++plain_in_commit;
        if (seen.empty() || !(seen.back() == point)) seen.push_back(point);
      }
      std::vector<std::string> names, wanted;
      for (const Point& p : seen) names.push_back(name(p));
      for (const Point& p : expected) wanted.push_back(name(p));
      EXPECT_EQ(names, wanted);
      // The frames before the record, and the record's own header.
      EXPECT_GT(plain_in_commit, 2u);
    }
  }
}

// The number of statements compiled while `body` runs.
std::uint64_t prepares_during(const std::function<void()>& body) {
  arm_fault({.nth = std::numeric_limits<std::uint64_t>::max(), .sites = fault_sites::kDbPrepare});
  body();
  const std::uint64_t n = fault_calls();
  disarm_fault();
  return n;
}

std::int64_t step_int(CachedStatement& stmt) {
  EXPECT_TRUE(stmt->step().value());
  return stmt->read_optional_i64(0).value().value_or(-1);
}

// A cached statement is compiled once and comes back as a fresh one: reset,
// without the last caller's bindings, holding no table busy.
TEST(SqliteStatementCache, AStatementIsCompiledOnceAndLentBackClean) {
  Connection db = memory();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);"));
  const std::uint64_t compiled = prepares_during([&] {
    {
      CachedStatement first = db.prepare_cached("SELECT ?1").value();
      ASSERT_TRUE(first->bind_all(5));
      EXPECT_EQ(step_int(first), 5);
    }
    CachedStatement again = db.prepare_cached("SELECT ?1").value();
    EXPECT_EQ(step_int(again), -1) << "the binding of the last use is gone";
  });
  EXPECT_EQ(compiled, 1u);

  for (int use = 0; use < 2; ++use) {
    CachedStatement rows = db.prepare_cached("SELECT x FROM t ORDER BY x").value();
    EXPECT_EQ(step_int(rows), 1) << "lent from its start";
    EXPECT_EQ(step_int(rows), 2);  // and left with a row unread
  }
  // A statement left part-way through its rows would keep the table locked.
  ASSERT_TRUE(db.execute("DROP TABLE t"));
}

// A row read by column name finds each column where the statement's run
// puts it: a kept statement whose table is made again with its columns in
// another order is prepared again by SQLite, and its next run is read by the
// new places, not by names remembered from the last run.
TEST(SqliteStatementCache, ColumnsReadByNameAreFoundWhereEachRunPutsThem) {
  Connection db = memory();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(a, b); INSERT INTO t VALUES ('a1', 'b1'), ('a2', 'b2');"));
  const auto read_b = [&](int rows) {
    CachedStatement stmt = db.prepare_cached("SELECT * FROM t ORDER BY 1").value();
    std::string read;
    for (int i = 0; i < rows; ++i) {
      EXPECT_TRUE(stmt->step().value());
      std::string b;
      EXPECT_TRUE(stmt->read_into("b", b));
      read += b + " ";
    }
    return read;
  };
  EXPECT_EQ(read_b(2), "b1 b2 ");
  ASSERT_TRUE(db.execute_batch(
      "DROP TABLE t; CREATE TABLE t(b, c, a); INSERT INTO t VALUES ('b3', 'c3', 'a3'), ('b4', 'c4', 'a4');"));
  EXPECT_EQ(read_b(2), "b3 b4 ");
}

// A caller that reads the rows of a cached statement and, for each, runs
// the same statement again (a lookup that calls itself) gets a statement of
// its own, so neither loses its place.
TEST(SqliteStatementCache, TheSameSqlLentTwiceAtOnceGivesTwoStatements) {
  Connection db = memory();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);"));
  const char* kSql = "SELECT x FROM t ORDER BY x";
  std::vector<std::int64_t> seen;
  const std::uint64_t compiled = prepares_during([&] {
    CachedStatement outer = db.prepare_cached(kSql).value();
    while (outer->step().value()) {
      seen.push_back(outer->read_i64(0).value());
      CachedStatement inner = db.prepare_cached(kSql).value();
      while (inner->step().value()) seen.push_back(10 * inner->read_i64(0).value());
    }
  });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 10, 20, 2, 10, 20}));
  EXPECT_EQ(compiled, 3u) << "the outer statement once, an inner one for each outer row";
  EXPECT_EQ(prepares_during([&] { (void)db.prepare_cached(kSql).value(); }), 0u);
}

// The cache holds a bounded number of statements and drops the one lent
// longest ago; the connection keeps them across a move and finalizes them
// when it closes (the sanitizer build sees a leak or a late use).
TEST(SqliteStatementCache, ItHoldsABoundedNumberAndEndsWithItsConnection) {
  Connection db = memory();
  const auto sql = [](std::size_t i) { return "SELECT " + std::to_string(i); };
  const std::size_t kSize = Connection::kStatementCacheSize;
  EXPECT_EQ(prepares_during([&] {
              for (std::size_t i = 0; i <= kSize; ++i) (void)db.prepare_cached(sql(i)).value();
            }),
            kSize + 1);
  EXPECT_EQ(prepares_during([&] { (void)db.prepare_cached(sql(kSize)).value(); }), 0u) << "the newest is kept";
  EXPECT_EQ(prepares_during([&] { (void)db.prepare_cached(sql(0)).value(); }), 1u) << "the oldest was dropped";

  Connection moved;
  {
    CachedStatement lent = db.prepare_cached("SELECT 7").value();
    moved = std::move(db);
    EXPECT_EQ(step_int(lent), 7);
  }
  EXPECT_EQ(prepares_during([&] {
              CachedStatement again = moved.prepare_cached("SELECT 7").value();
              EXPECT_EQ(step_int(again), 7);
            }),
            0u)
      << "the moved connection keeps its statements";
  moved.close();
  EXPECT_FALSE(moved.is_open());
}

// A lent statement is refused, as a prepared one is, once SQLite has rolled
// back the transaction under a live guard.
TEST(SqliteStatementCache, NothingIsLentInATransactionSqliteRolledBack) {
  Connection db = memory();
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x);"));
  const char* kInsert = "INSERT INTO t VALUES ('a')";
  (void)db.prepare_cached(kInsert).value();
  {
    auto sp = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("ROLLBACK"));
    const auto r = db.prepare_cached(kInsert);
    ASSERT_FALSE(r);
    EXPECT_EQ(DbError(r.error()).text(), "sqlite error: the transaction was rolled back by an earlier failure");
    EXPECT_FALSE(sp.release());
  }
  ASSERT_TRUE(db.prepare_cached(kInsert).value()->run());
  EXPECT_EQ(rows_of(db, "SELECT x FROM t"), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace quorvane

// The checks and the PDF actions through the host: answers in their JSON
// forms for documents issued through storage, the file check's read before
// the database mutex, and the desktop called with the mutex free.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "checkdoc/check_code.h"
#include "checkdoc/issued_seed.h"
#include "commands/pdf_action_commands.h"
#include "json/json.h"
#include "test_support.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::err;
using testing::ok;

// Drives the check and PDF commands through a host whose database holds an issued document, an
// imported duplicate of it and a draft, the first two sharing one PDF file. Commands are called by
// name, and the expected JSON repeats the seeded values. Two tests also watch the database mutex:
// one holds it while file checks run, the other probes it from inside the desktop calls. Paths
// enter arguments and answers through a JSON writer, since a path may hold characters JSON must
// escape, such as backslashes.
std::string quoted(const fs::path& p) { return json::to_json(p.string()); }

// The same bytes go to the disk and into the stored rows, so file and record agree until a test
// edits or removes the file.
constexpr std::string_view kPdf = "%PDF-1.7\n/Keywords (quorvane-ref:p1:494e562d30303031)\n%%EOF\n";

class CheckCommands : public testing::HostTest {
 protected:
  // The host must be open before its database can be locked. The guard lives to the end of SetUp,
  // so the commands of a test find the mutex free.
  void SetUp() override {
    HostTest::SetUp();
    open_host();
    file_ = dir_.path() / "docs" / "INV-0001 Client.pdf";
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << kPdf;
    auto guard = host_->state().db.lock();
    Connection& db = guard->connection();
    testing::seed_profile(db, "p1");
    testing::seed_issued(db, {.id = "a",
                              .number = "INV-0001",
                              .check_code = true,
                              .printed_code = "7K3M-9XQ2",
                              .pdf = testing::bytes_of(kPdf),
                              .pdf_path = file_.string(),
                              .valid_until = "2026-02-01"});
    // Shares number, bytes and path with "a"; the checks must still answer with "a", and
    // regenerate_pdf must refuse this one although it has a stored PDF.
    testing::seed_issued(db, {.id = "dup",
                              .number = "INV-0001",
                              .pdf = testing::bytes_of(kPdf),
                              .pdf_path = file_.string(),
                              .duplicate = true,
                              .created_at = 0});
    testing::seed_draft(db, "draft", "INV-0002");
  }

  fs::path file_;
};

// Type name, issue date and recipient are not set in SetUp but come from the seeding helpers, so a
// change of their defaults shows up here.
constexpr std::string_view kDocumentA =
    R"({"document_id":"a","profile_id":"p1","profile_name":"p1","number_text":"INV-0001","type_name":"Invoice",)"
    R"("issue_date":"2026-01-05","recipient":"Client","status":"issued","valid_until":"2026-02-01"})";

TEST_F(CheckCommands, AnswersInTheirJsonForms) {
  // Letter case and the separator do not count: "7k3m 9xq2" matches the printed 7K3M-9XQ2, and
  // inv-0001 finds INV-0001.
  EXPECT_EQ(call("check_document_code", R"({"number":"inv-0001","code":"7k3m 9xq2"})"),
            ok(R"({"verdict":"match","document":)" + std::string(kDocumentA) + "}"));
  // Only the last character differs, 3 for 2. The answer names the number but gives no details of
  // the document.
  EXPECT_EQ(call("check_document_code", R"({"number":"inv-0001","code":"7K3M-9XQ3"})"),
            ok(R"({"verdict":"wrong_code","number_text":"INV-0001"})"));
  EXPECT_EQ(call("check_document_file", R"({"path":)" + quoted(file_) + "}"),
            ok(R"({"verdict":"issued","document":)" + std::string(kDocumentA) + "}"));
  // The appended line leaves the reference in the keywords as it was, so the document is still
  // found, but the bytes no longer equal the stored ones.
  std::ofstream(file_, std::ios::app) << "% an edit\n";
  EXPECT_EQ(call("check_document_file", R"({"path":)" + quoted(file_) + "}"),
            ok(R"({"verdict":"different","document":)" + std::string(kDocumentA) + "}"));
}

TEST_F(CheckCommands, StoredPdfCheckAndRegeneration) {
  const std::string path = quoted(file_);
  // on_disk and record_intact are separate findings: removing the file turns the first to
  // "missing" while the second stays true.
  const auto check = [&](std::string_view on_disk) {
    return ok(R"({"path":)" + path + R"(,"number_text":"INV-0001","on_disk":")" + std::string(on_disk) +
              R"(","record_intact":true})");
  };
  EXPECT_EQ(call("check_issued_pdf", R"({"id":"a"})"), check("matches"));
  fs::remove(file_);
  EXPECT_EQ(call("check_issued_pdf", R"({"id":"a"})"), check("missing"));
  EXPECT_EQ(call("regenerate_pdf", R"({"id":"a"})"), ok(path));
  EXPECT_EQ(call("check_issued_pdf", R"({"id":"a"})"), check("matches"));

  // The duplicate and the draft are refused for different reasons, while an unknown id gets a
  // plain "not found" without the "refused:" prefix.
  EXPECT_EQ(call("regenerate_pdf", R"({"id":"dup"})"),
            err("refused: this document is an imported duplicate and is read-only"));
  EXPECT_EQ(call("regenerate_pdf", R"({"id":"draft"})"), err("refused: this document has not been issued yet"));
  EXPECT_EQ(call("check_issued_pdf", R"({"id":"draft"})"), err("refused: this document has not been issued yet"));
  EXPECT_EQ(call("check_issued_pdf", R"({"id":"none"})"), err("not found"));
}

// The file is read before the database mutex is taken: a file that cannot
// be read is answered while another command holds the mutex, and a good
// file waits for it.
TEST_F(CheckCommands, FileCheckReadsItsFileBeforeTakingTheDatabaseMutex) {
  // This thread holds the mutex, so the commands go through invoke, which hands the answer to a
  // callback. Blocking here on the good file would never end, as its command needs the mutex held
  // by the waiting thread.
  auto guard = host_->state().db.lock();
  std::promise<Answer> bad_answer;
  std::promise<Answer> good_answer;
  // A directory serves as the file that cannot be read.
  host_->invoke("check_document_file", R"({"path":)" + quoted(dir_.path()) + "}",
                [&](Answer a) { bad_answer.set_value(std::move(a)); });
  host_->invoke("check_document_file", R"({"path":)" + quoted(file_) + "}",
                [&](Answer a) { good_answer.set_value(std::move(a)); });
  auto bad = bad_answer.get_future();
  auto good = good_answer.get_future();
  // The answer has to come while the guard is still held; a command that took the mutex before
  // reading would run into this timeout.
  ASSERT_EQ(bad.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(bad.get().ok);
  EXPECT_EQ(good.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  { auto release = std::move(guard); }
  // The guard was moved into the inner scope and destroyed there, which released the mutex, so the
  // waiting check can finish.
  ASSERT_EQ(good.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(good.get().ok);
}

// An opener that, inside each call, tries to take the database mutex from
// another thread: a command that still held it would make that wait.
class LockProbingOpener final : public platform::Opener {
 public:
  // Takes a reference to the pointer because the opener must exist before the host is opened,
  // while the state is known only afterwards. The pointer must be set before the first desktop
  // call, since each probe goes through it.
  explicit LockProbingOpener(AppState*& state) : state_(state) {}
  platform::OpenerResult open_path(const fs::path&) override { return probe("open"); }
  platform::OpenerResult reveal_item(const fs::path&) override { return probe("reveal"); }
  platform::OpenerResult print_file(const fs::path&) override { return fail_print ? probe_then_fail() : probe("print"); }
  // Fails whatever the file, so share_pdf has to fall back on reveal_item.
  platform::OpenerResult share_file(const fs::path&, std::string_view) override {
    (void)probe("share");
    return unexpected(platform::OpenError("not available"));
  }
  std::vector<std::string> held;  // the calls made while the mutex was held
  std::vector<std::string> calls;
  bool fail_print = false;

 private:
  platform::OpenerResult probe(const std::string& kind) {
    calls.push_back(kind);
    // The lock is tried from a second thread because the mutex refuses its own holder at once
    // instead of making it wait, which would look like a free mutex here. The guard is a
    // temporary, so the lock is given back as soon as it was gained.
    auto taken = std::async(std::launch::async, [this] { return state_->db.lock().has_value(); });
    if (taken.wait_for(std::chrono::seconds(2)) != std::future_status::ready) held.push_back(kind);
    taken.wait();
    return {};
  }
  // Records the print call before failing, so the fallback shows up as "print" followed by "open".
  platform::OpenerResult probe_then_fail() {
    (void)probe("print");
    return unexpected(platform::OpenError(platform::print_verb_failure(1)));
  }
  AppState*& state_;
};

TEST_F(CheckCommands, TheDesktopIsCalledWithTheDatabaseMutexFree) {
  AppState* state = nullptr;
  LockProbingOpener probe(state);
  // The host from SetUp does not know the probe, so it is closed and opened again with opener_ set
  // first.
  host_.reset();
  opener_ = &probe;
  open_host();
  state = &host_->state();
  const std::string path = quoted(file_);
  EXPECT_EQ(call("print_pdf", R"({"path":)" + path + R"(,"title":"t"})"), ok(R"("printing")"));
  EXPECT_EQ(call("open_pdf", R"({"path":)" + path + "}"), ok("null"));
  EXPECT_EQ(call("reveal_pdf", R"({"path":)" + path + "}"), ok(path));
  EXPECT_EQ(call("share_pdf", R"({"path":)" + path + R"(,"title":"t"})"), ok(R"("revealed")"));
  EXPECT_EQ(call("open_docs_folder", R"({"profileId":"p1"})"), ok("null"));
  probe.fail_print = true;
  ::testing::internal::CaptureStderr();
  // A failed print is no error to the caller: the PDF is opened instead, the answer says so, and
  // the reason goes to stderr.
  EXPECT_EQ(call("print_pdf", R"({"path":)" + path + R"(,"title":"t"})"), ok(R"("opened")"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string(kPrintFallbackLine) + "the shell print verb answered 1\n");
  // Six commands make eight desktop calls: the share adds a "reveal" and the failed print an
  // "open". Opening the documents folder counts as "open" too.
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"print", "open", "reveal", "share", "reveal", "open", "print",
                                                   "open"}));
  EXPECT_TRUE(probe.held.empty()) << ::testing::PrintToString(probe.held);
}

}  // namespace
}  // namespace quorvane

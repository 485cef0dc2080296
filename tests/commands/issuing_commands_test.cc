// Issuing and the preview through the command frame: concurrent issues,
// the check code command, the preview's arguments, and other commands
// answered while a preview typesets.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "json/json.h"
#include "pdfstore/file_names.h"
#include "pdfstore/issue_files.h"
#include "pdfstore/start_moves.h"
#include "support/forwarding_files.h"
#include "ledger_support.h"
#include "render/engine_host.h"

namespace quorvane::testing {
namespace {

class IssuingCommandsTest : public LedgerTest {
 protected:
  // Starts `issue_document` for each id at once and answers in that order.
  std::vector<Answer> issue_together(const std::vector<std::string>& ids) {
    std::vector<std::promise<Answer>> promises(ids.size());
    std::vector<std::future<Answer>> futures;
    for (auto& p : promises) futures.push_back(p.get_future());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      host_->invoke("issue_document", R"({"id":")" + ids[i] + "\"}",
                    [&p = promises[i]](Answer a) { p.set_value(std::move(a)); });
    }
    std::vector<Answer> out;
    for (auto& f : futures) out.push_back(f.get());
    return out;
  }

  std::vector<std::string> pdfs() {
    std::vector<std::string> out;
    const auto root = dir_.path() / "docs";
    if (!std::filesystem::exists(root)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(IssuingCommandsTest, TwoIssuesOfOneDraftOneWins) {
  save(document("d1", "tinv", Status::draft));
  const std::vector<Answer> answers = issue_together({"d1", "d1"});
  const int wins = answers[0].ok + answers[1].ok;
  ASSERT_EQ(wins, 1) << answers[0].text << " / " << answers[1].text;
  const Answer& lost = answers[0].ok ? answers[1] : answers[0];
  EXPECT_EQ(lost.text, "InvalidTransition { from: Issued, to: Issued }");
  EXPECT_EQ(pdfs(), std::vector<std::string>{"X-1 Client.pdf"});
}

TEST_F(IssuingCommandsTest, TwoDraftsOfOneTypeGetConsecutiveNumbers) {
  save(document("d1", "tinv", Status::draft));
  save(document("d2", "tinv", Status::draft));
  const std::vector<Answer> answers = issue_together({"d1", "d2"});
  std::set<std::string> numbers;
  for (const Answer& a : answers) {
    const json::Value v = parsed(a);
    numbers.insert(v.find("document")->find("number_text")->as_string());
  }
  EXPECT_EQ(numbers, (std::set<std::string>{"X-1", "X-2"}));
  EXPECT_EQ(pdfs(), (std::vector<std::string>{"X-1 Client.pdf", "X-2 Client.pdf"}));
}

// A type whose counter has no next number refuses the issue with the
// numbering's own sentence, not a storage failure, and the draft stays one.
TEST_F(IssuingCommandsTest, ACounterAtItsMaximumRefusesTheIssue) {
  save(document("d1", "tinv", Status::draft));
  with_db([](Connection& db) -> DbResult<void> {
    QV_TRY(db.execute_batch("UPDATE doc_types SET next_number = 9223372036854775807"));
    return {};
  });
  const Answer a = call("issue_document", R"({"id":"d1"})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text,
            "refused: document number counter (column next_number) is at its maximum 9223372036854775807; "
            "no further number can be allocated");
  EXPECT_EQ(parsed(call("get_document", R"({"id":"d1"})")).find("status")->as_string(), "draft");
  EXPECT_EQ(pdfs(), std::vector<std::string>{});
}

TEST_F(IssuingCommandsTest, TheOverrideFolderIsCreatedWithItsParents) {
  const auto override_root = dir_.path() / "elsewhere" / "deeper";
  set_setting("docs_folder_override", override_root.string());
  save(document("d1", "tinv", Status::draft));
  const json::Value v = parsed(call("issue_document", R"({"id":"d1"})"));
  EXPECT_EQ(v.find("pdf_path")->as_string(), (override_root / "Quorvane" / "Acme (p1)" / "X-1 Client.pdf").string());
  EXPECT_TRUE(std::filesystem::is_regular_file(override_root / "Quorvane" / "Acme (p1)" / "X-1 Client.pdf"));
  EXPECT_EQ(v.find("folder_warning"), nullptr);
}

TEST_F(IssuingCommandsTest, PreviewArguments) {
  // A layout override with a number that is not finite is refused (the
  // payload's own reader stops at it).
  const Answer inf = call("render_preview", R"({"typeId":"tinv","pages":"first","layoutOverride":)"
                                            R"({"v":1,"grid_mm":5,"dir":"ltr","blocks":[{"id":"b1","kind":"notes",)"
                                            R"("x":1e999,"y":20,"w":100,"h":30,"z":1,"repeat":"every"}]}})");
  EXPECT_FALSE(inf.ok);
  EXPECT_NE(inf.text.find("number out of range"), std::string::npos) << inf.text;
  EXPECT_EQ(call("render_preview", R"({"typeId":"tinv"})").ok, false);
  const json::Value first = parsed(call("render_preview", R"({"typeId":"tinv","pages":"first","documentId":null})"));
  EXPECT_EQ(first.find("svg_pages")->items().size(), 1u);
  EXPECT_EQ(call("render_preview", R"({"typeId":"nope","pages":"all"})"), err("not found"));
}

// The real helper, whose every compile waits, once it has said so with the
// file "compiling", until the file "go" exists beside this script.
constexpr const char* kHeldHelper = R"JS('use strict';
const fs = require('fs');
const Module = require('module');
function held(compiler) {
  const compile = (opts) => {
    fs.writeFileSync(__dirname + '/compiling', '');
    const nap = new Int32Array(new SharedArrayBuffer(4));
    while (!fs.existsSync(__dirname + '/go')) Atomics.wait(nap, 0, 0, 10);
    return compiler.compile(opts);
  };
  return new Proxy(compiler, {
    get: (target, key) => (key === 'compile' ? compile
      : typeof target[key] === 'function' ? target[key].bind(target) : target[key]),
  });
}
const load = Module._load;
Module._load = function (request) {
  const m = load.apply(this, arguments);
  if (request !== '@myriaddreamin/typst-ts-node-compiler') return m;
  return { NodeCompiler: { create: (args) => held(m.NodeCompiler.create(args)) } };
};
require(')JS" QV_SOURCE_DIR R"JS(/engine/helper.js');
)JS";

TEST_F(IssuingCommandsTest, OtherCommandsAnswerWhileAPreviewTypesets) {
  const auto held = dir_.path() / "held";
  std::filesystem::create_directories(held);
  std::ofstream(held / "helper.js") << kHeldHelper;
  EngineConfig config;
  config.helper_script = (held / "helper.js").string();
  set_engine_config(config);
  struct Restore {
    ~Restore() { set_engine_config(EngineConfig{}); }
  } restore;

  Document draft = document("d1", "tinv", Status::draft);
  draft.notes = "Written first";
  save(draft);
  std::promise<Answer> previewed;
  host_->invoke("render_preview", R"({"typeId":"tinv","documentId":"d1","pages":"first"})",
                [&previewed](Answer a) { previewed.set_value(std::move(a)); });
  for (int i = 0; i < 6000 && !std::filesystem::exists(held / "compiling"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(held / "compiling")) << "the preview never reached the engine";

  // The engine is at work on the preview: the draft changes meanwhile.
  draft.notes = "Written later";
  std::promise<Answer> saved;
  host_->invoke("save_draft", R"({"document":)" + json::to_json(draft) + "}",
                [&saved](Answer a) { saved.set_value(std::move(a)); });
  std::future<Answer> save_answer = saved.get_future();
  const bool answered = save_answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  std::ofstream(held / "go") << "";
  ASSERT_TRUE(answered) << "save_draft waited for the preview's typesetting";
  EXPECT_TRUE(save_answer.get().ok);

  // The preview shows the draft as it read it; the next shows the change.
  const json::Value first = parsed(previewed.get_future().get());
  const std::string page = first.find("svg_pages")->items()[0].as_string();
  EXPECT_NE(page.find("first"), std::string::npos);
  EXPECT_EQ(page.find("later"), std::string::npos);
  const json::Value next = parsed(call("render_preview", R"({"typeId":"tinv","documentId":"d1","pages":"first"})"));
  EXPECT_NE(next.find("svg_pages")->items()[0].as_string().find("later"), std::string::npos);
}

// The file system, but every move after a commit waits at a gate the test
// opens: the start's own moves cannot be done before the test lets them.
class GatedMoves final : public ForwardingFiles {
 public:
  platform::FileResult<void> move_new_sync_later(const std::filesystem::path& from,
                                                 const std::filesystem::path& to) override {
    if (!gate.wait()) ADD_FAILURE() << "the gate never opened";
    return ForwardingFiles::move_new_sync_later(from, to);
  }
  Gate gate;
};

// Killed after issuing three documents and before their files had their
// names: the next start opens and answers before it puts them in place,
// says how far it has got, and a document opened meanwhile has its file.
TEST_F(IssuingCommandsTest, AStartWithFilesToPutInPlaceAnswersFirst) {
  std::vector<std::string> paths;
  for (const char* id : {"d1", "d2", "d3"}) {
    save(document(id, "tinv", Status::draft));
    const Answer issued = call("issue_document", std::string(R"({"id":")") + id + "\"}");
    ASSERT_TRUE(issued.ok) << issued.text;
    paths.push_back(json::parse_value(issued.text)->find("pdf_path")->as_string());
    with_db([&](Connection& db) { return record_pdf_move(db, id); });
  }
  const auto hidden = [&](std::size_t i, const char* id) {
    return std::filesystem::path(paths[i]).parent_path() / pdf_temporary_name(id);
  };
  std::filesystem::rename(paths[0], hidden(0, "d1"));
  std::filesystem::rename(paths[1], hidden(1, "d2"));
  std::filesystem::remove(paths[2]);
  host_.reset();

  GatedMoves gated;
  gated.gate.close();
  files_override_ = &gated;
  std::ostringstream log;
  log_ = &log;
  std::mutex heard_mu;
  std::vector<std::string> heard;
  emit_ = [&](std::string_view event, std::string payload) {
    std::lock_guard<std::mutex> lock(heard_mu);
    if (event == kStartMovesEvent) heard.push_back(std::move(payload));
  };
  start_moves_note_after_ = std::chrono::milliseconds(0);
  open_host();
  // Open, while the first move waits (holding the books): a command that
  // needs no books answers.
  EXPECT_TRUE(call("system_locale").ok);
  EXPECT_FALSE(std::filesystem::exists(paths[0]));

  gated.gate.open();
  const Answer opened = call("open_pdf", R"({"path":")" + paths[2] + "\"}");
  EXPECT_TRUE(opened.ok) << opened.text;
  EXPECT_TRUE(std::filesystem::exists(paths[2]));
  const PdfRecovery& done = host_->wait_for_start_moves();
  EXPECT_EQ(done.moved, 2u);
  EXPECT_EQ(done.restored, 1u);
  EXPECT_EQ(done.failures, std::vector<std::string>{});
  for (const std::string& path : paths) EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  {
    std::lock_guard<std::mutex> lock(heard_mu);
    ASSERT_FALSE(heard.empty());
    // Three recorded moves and the two hidden files found beside them.
    EXPECT_EQ(heard.back(), R"({"done":5,"total":5})");
  }
  EXPECT_NE(log.str().find("quorvane: putting the files of 3 issued documents in place"), std::string::npos)
      << log.str();
}

}  // namespace
}  // namespace quorvane::testing

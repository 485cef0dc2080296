/*
 * Follows opened files from the command line to the page: opened_file_kind judges a path by its
 * extension, collect_opened_files filters the arguments, and route_opened_files queues or emits
 * the result. The queue in PendingOpens holds files until take_opened_files is first called; after
 * that, files go out as events. RecordingApp stands in for the window so both effects can be
 * counted.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fileopen/opened_files.h"
#include "fileopen/routing.h"

namespace quorvane {
namespace {

using Kind = OpenedFileKind;

TEST(OpenedFileKind, ExtensionDecidesWithoutRegardToAsciiCase) {
  struct Case {
    std::string_view path;
    std::optional<Kind> kind;
  };
  // Only the last path component counts, and a trailing slash is ignored. A name that merely
  // starts with its single dot, such as ".pdf", has no extension, while "..pdf" has one.
  const Case cases[] = {
      {"/home/a/Report.PDF", Kind::Check},
      {"Backup.CvPack", Kind::Restore},
      {"archive.tar.cvpack", Kind::Restore},
      {"..pdf", Kind::Check},
      {"/x/y.pdf/", Kind::Check},
      {"notes.txt", std::nullopt},
      {"README", std::nullopt},
      {"name.", std::nullopt},
      {".pdf", std::nullopt},
      {"/dir.pdf/.pdf", std::nullopt},
      {"x.pdfx", std::nullopt},
      {"x.PDF\xC3\x9F", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto f = opened_file_kind(c.path);
    ASSERT_EQ(f.has_value(), c.kind.has_value()) << c.path;
    if (f) {
      EXPECT_EQ(f->kind, *c.kind) << c.path;
      EXPECT_EQ(f->path, c.path);
    }
  }
}

TEST(OpenedFiles, CollectSkipsOptionsAndBlanksAndNamesTheIgnored) {
  std::ostringstream err;
  // The first argument is the program itself and is skipped silently. Arguments starting with a
  // dash are dropped even when they end in .pdf, and the ideographic space is trimmed like ASCII
  // blanks.
  const auto files = collect_opened_files(
      {"/usr/bin/quorvane", "  /a/one.pdf\t", "-x.pdf", "--gate", "   ", "", "/b/notes.txt", "/c/README",
       "rel/pack.cvpack", "\xE3\x80\x80/d/wide.pdf\xE3\x80\x80"},
      err);
  const std::vector<OpenedFile> expected = {
      {Kind::Check, "/a/one.pdf"}, {Kind::Restore, "rel/pack.cvpack"}, {Kind::Check, "/d/wide.pdf"}};
  EXPECT_EQ(files, expected);
  // The message names the last path component alone, so the folders of an ignored file are not
  // printed. Options and blanks cause no message.
  EXPECT_EQ(err.str(),
            "quorvane: ignored an opened file this app does not open: notes.txt\n"
            "quorvane: ignored an opened file this app does not open: README\n");
}

TEST(OpenedFiles, JsonFormKeepsKindThenPathAndEscapes) {
  EXPECT_EQ(serialize_opened_file({Kind::Restore, "/a/\"b\".cvpack"}), R"({"kind":"restore","path":"/a/\"b\".cvpack"})");
  EXPECT_EQ(serialize_opened_files({}), "[]");
  // The literals are split after \xFF because "b" is a hex digit and would extend the escape.
  EXPECT_EQ(lossy_text("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// Stands in for the window: records what routing asks of it.
struct RecordingApp final : AppHandle {
  int shown = 0;
  std::vector<std::pair<std::string, std::string>> events;
  void show_main_window() override { ++shown; }
  WindowResult hide_main_window_now() override { return {}; }
  WindowResult create_tray_and_hide() override { return {}; }
  bool emit(std::string_view e, std::string p) override {
    events.emplace_back(e, std::move(p));
    return true;
  }
};

TEST(OpenedFiles, QueuedUntilThePageAsksThenEmitted) {
  RecordingApp app;
  PendingOpens pending;
  std::ostringstream err;
  route_opened_files(app, pending, {});
  EXPECT_EQ(app.shown, 0) << "an empty list leaves the window alone";

  route_opened_files(app, pending, collect_opened_files({"q", "a.pdf", "b.cvpack", "c.pdf"}, err));
  EXPECT_EQ(app.shown, 1);
  EXPECT_TRUE(app.events.empty());
  // Taking empties the queue and keeps the order of the arguments. It also marks the page as
  // ready, so the next launch below emits instead of queuing.
  EXPECT_EQ(serialize_opened_files(take_opened_files(pending)),
            R"([{"kind":"check","path":"a.pdf"},{"kind":"restore","path":"b.cvpack"},{"kind":"check","path":"c.pdf"}])");
  EXPECT_TRUE(take_opened_files(pending).empty());

  on_second_instance(app, pending, {"/other/quorvane", "rel/d.pdf"}, "/somewhere", err);
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "quorvane://open-file");
  EXPECT_EQ(app.events[0].second, R"({"kind":"check","path":"rel/d.pdf"})") << "a relative path stays relative";
  // An emitted file is not queued as well, or the page would open it twice.
  EXPECT_TRUE(take_opened_files(pending).empty());

  const int before = app.shown;
  on_second_instance(app, pending, {"/other/quorvane", "x.txt"}, "/", err);
  EXPECT_EQ(app.shown, before + 1) << "a launch without files still shows the window";
  EXPECT_EQ(app.events.size(), 1u);
}

}  // namespace
}  // namespace quorvane

// Compiling and exporting through the real engine helper (node and the npm
// package installed in engine/).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "render/world.h"

namespace quorvane {
namespace {

// A 2x2 red PNG.
const Bytes kPng = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                    0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                    0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44,
                    0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x21, 0x27, 0x07, 0x44, 0x0c, 0x10, 0x0a,
                    0x00, 0x1f, 0x26, 0x04, 0x11, 0xa2, 0x8f, 0x22, 0xaf, 0x00, 0x00, 0x00, 0x00,
                    0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The world these tests share, as the application shares the host's.
TypesettingWorld& world() {
  // Built at the first call and kept until the process ends, so the registered files and the
  // running helper carry over from one test to the next. A test that registers a file therefore
  // needs an asset name that no other test depends on.
  static const std::shared_ptr<TypesettingWorld> shared = new_typst_world();
  return *shared;
}

// Markup set only in the built-in fonts, as the page markup does.
std::string doc(std::string_view body) {
  // With fallback off, a character that none of these four families has is not taken from some
  // other font. The tests with U+1F600 depend on that.
  return "#set text(font: (\"Noto Sans\", \"Noto Sans Arabic\", \"Noto Sans Symbols2\", \"Noto Sans Math\"), fallback: false)\n" +
         std::string(body);
}

CompiledDocument compile_ok(std::string markup) {
  auto r = compile_typst_markup(world(), std::move(markup));
  if (!r) {
    std::string all;
    for (auto& m : r.error()) all += m + "\n";
    // Records the engine's messages but does not leave the function. The throw after it ends the
    // test, because there is no document to return.
    ADD_FAILURE() << "compile failed: " << all;
    throw std::runtime_error("compile failed");
  }
  return std::move(r).value();
}

// Gives one string per page, joining the page's text items with nothing between them. If the
// frames cannot be read, the failure is recorded and the result is empty, so a caller's comparison
// with expected pages fails as well instead of crashing.
std::vector<std::string> page_texts(const CompiledDocument& d) {
  auto frames = document_page_frames(d);
  EXPECT_TRUE(frames.has_value());
  std::vector<std::string> out;
  if (!frames) return out;
  for (const auto& page : *frames) {
    std::string text;
    for (const TextItem* t : collect_frame_text_items(page.frame)) text += t->text;
    out.push_back(text);
  }
  return out;
}

struct TempFile {
  std::string path;
  explicit TempFile(const Bytes& bytes) {
    char name[] = "/tmp/qv-engine-test-XXXXXX";
    int fd = mkstemp(name);
    // Taken after mkstemp, which writes the generated suffix into name in place.
    path = name;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  ~TempFile() { unlink(path.c_str()); }
};

// Runs a command and answers its exit status and standard output. The PDF
// tools are part of the test setup: a missing tool fails the test.
std::pair<int, std::string> run(const std::string& command) {
  std::string out;
  // Joining standard error to the output lets a failed check print the tool's own complaint.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, ""};
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  // Gives -1 when the command was ended by a signal, the same value as when it could not be
  // started. A missing tool shows as the shell's status 127.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Waits until the process has ended: a zombie whose threads are all gone
// (only then can its parent collect it), or no process at all.
void wait_until_dead(int pid) {
  // Up to 500 looks with 10 ms between them, so about five seconds before the test is failed.
  for (int i = 0; i < 500; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool zombie = false;
    bool one_thread = false;
    bool any = false;
    // If the process no longer exists, the file does not open, no line is read and any stays
    // false, which counts as dead.
    while (std::getline(status, line)) {
      any = true;
      if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
      // For "Threads:\t1" the text after the eight characters is a tab and a 1; stoi skips the
      // tab.
      if (line.rfind("Threads:", 0) == 0) one_thread = std::stoi(line.substr(8)) == 1;
    }
    if (!any || (zombie && one_thread)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FAIL() << "helper " << pid << " did not end";
}

// Kills the shared world's helper and returns the old pid, so that a caller can see that the next
// helper is a different one. The wait is needed because a helper still on its way out might be
// handed the next request, which would then fail instead of going to a replacement.
int kill_helper() {
  int pid = engine_status(world()).pid;
  EXPECT_GT(pid, 0);
  // The status gives -1 when no helper runs, and kill(-1, ...) would signal every process this
  // user may signal, so the guard must stay even though the EXPECT has already failed.
  if (pid > 0) {
    kill(pid, SIGKILL);
    wait_until_dead(pid);
  }
  return pid;
}

TEST(Compile, ErrorsAreTheMessagesAloneInEngineOrder) {
  // The parenthesis opened on the first line is still open on the third, so the second # stands
  // inside code and is rejected. After the last equals sign there is no expression, which gives
  // the second message.
  auto r = compile_typst_markup(world(), "#let x = (1\n\n#let y = )");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            (EngineMessages{"the character `#` is not valid in code", "expected expression"}));
}

TEST(Compile, WarningsAloneStillGiveTheDocument) {
  // An unknown font family is only a warning.
  auto r = compile_typst_markup(world(), "#text(font: \"No Such Family\")[hello]");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->page_count(), 1u);
}

TEST(Compile, AfterAFailedCompileTheNextSeesOnlyItsOwnText) {
  ASSERT_FALSE(compile_typst_markup(world(), doc("first #undefined_name")).has_value());
  auto world_src = world_source(world(), "/main.typ");
  EXPECT_EQ(**world_src, doc("first #undefined_name"));  // the source keeps the last markup
  auto d = compile_ok(doc("second"));
  EXPECT_EQ(page_texts(d), (std::vector<std::string>{"second"}));
  // The document keeps its complete source, including the font line that doc() puts in front.
  EXPECT_EQ(d.markup(), doc("second"));
}

// Unlike the world's own locks, a compile lock left broken by a fatal error
// never stops a later compile.
TEST(Compile, BrokenCompileLockIsIgnored) {
  // This breaks the lock of the shared world, so tests that run later in the same process go
  // through that world too.
  break_world_lock_for_testing(world(), WorldLock::Compile);
  auto d = compile_typst_markup(world(), doc("still compiles"));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(page_texts(*d), (std::vector<std::string>{"still compiles"}));
}

TEST(Compile, FilesAreThoseRegisteredUnderAssets) {
  add_world_file(world(), "/assets/logo-preview.png", kPng);
  auto with_logo =
      compile_typst_markup(world(), doc("#image(\"/assets/logo-preview.png\", width: 20pt)"));
  EXPECT_TRUE(with_logo.has_value());
  auto missing = compile_typst_markup(world(), doc("#image(\"/assets/none-preview.png\")"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            (EngineMessages{"file not found (searched at /assets/none-preview.png)"}));
  // Nothing outside the world is read, whatever the path says.
  auto outside = compile_typst_markup(world(), doc("#read(\"/../../../../etc/hostname\")"));
  EXPECT_FALSE(outside.has_value());
}

// A copy superseded by a newer registration leaves the helper as it left
// the world, while the newer copy is read.
TEST(Compile, SupersededFilesAreGoneFromTheEngineToo) {
  add_world_file(world(), "/assets/s1-preview.jpg", Bytes{'o', 'l', 'd'});
  const std::string read_old = doc("#str(read(\"/assets/s1-preview.jpg\"))");
  // Makes the engine read the old copy once. Without this the later failure would not show that a
  // copy already in use is taken away.
  ASSERT_TRUE(compile_typst_markup(world(), read_old).has_value());
  // The two paths differ only in their extension, and registering the .png removes the .jpg. The
  // same markup that compiled a moment ago must now fail with a missing file.
  add_world_file(world(), "/assets/s1-preview.png", Bytes{'n', 'e', 'w'});
  auto old = compile_typst_markup(world(), read_old);
  ASSERT_FALSE(old.has_value());
  EXPECT_EQ(old.error(), (EngineMessages{"file not found (searched at /assets/s1-preview.jpg)"}));
  auto fresh = compile_typst_markup(world(), doc("#read(\"/assets/s1-preview.png\")"));
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(page_texts(*fresh), (std::vector<std::string>{"new"}));
}

TEST(Compile, ThreadsCompilingAtOnceEachGetTheirOwnDocument) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 5;
  // The threads only count their failures here, and the count is checked once after all have been
  // joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < kRounds; ++i) {
        // Every one of the 20 compiles has a text of its own, such as "thread2round3", so a
        // document that got another thread's result shows up as a different text.
        std::string marker = "thread" + std::to_string(t) + "round" + std::to_string(i);
        auto r = compile_typst_markup(world(), doc(marker));
        if (!r) {
          ++wrong;
          continue;
        }
        auto frames = document_page_frames(*r);
        std::string text;
        // When the frames cannot be read the text stays empty, which differs from every marker and
        // so counts as wrong.
        if (frames && !frames->empty()) {
          for (const TextItem* item : collect_frame_text_items((*frames)[0].frame))
            text += item->text;
        }
        if (text != marker) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Export, ThreePagesGiveThreeStandaloneSvgs) {
  auto d = compile_ok(doc("one #pagebreak() two #pagebreak() three"));
  ASSERT_EQ(d.page_count(), 3u);
  auto svgs = render_pages_to_svg(d);
  ASSERT_TRUE(svgs.has_value());
  ASSERT_EQ(svgs->size(), 3u);
  for (const auto& svg : *svgs) {
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
    // A4 is about 595.28 by 841.89 points, and the page size is rounded up to whole points:
    // rounding to the nearest would give a width of 595.
    EXPECT_NE(svg.find("viewBox=\"0 0 596 842\""), std::string::npos);
    // One page each, drawn at the top of its own canvas.
    auto first = svg.find("class=\"typst-page\"");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(svg.find("class=\"typst-page\"", first + 1), std::string::npos);
    EXPECT_NE(svg.find("transform=\"translate(0, 0)\"", first), std::string::npos);
  }
  // Shows that the pages come in document order and that the words are present as text in the SVG.
  EXPECT_NE((*svgs)[1].find(">two<"), std::string::npos);
  EXPECT_EQ((*svgs)[1].find(">three<"), std::string::npos);
}

TEST(Export, ArchivalAndPlainPdfsPassThePdfTools) {
  add_world_file(world(), "/assets/logo-issue.png", kPng);
  auto d = compile_ok(
      doc("#set document(title: \"Invoice 7\")\n"
          "#set text(lang: \"en\")\n"
          "Acme Trading GmbH *bold* _italic_ *_both_*\n\n"
          "#text(lang: \"ar\", dir: rtl)[#text(font: \"Noto Sans Arabic\")[رقم فاتورة] *مجموع*]\n\n"
          "#image(\"/assets/logo-issue.png\", width: 20pt, alt: \"logo\")"));
  for (Archival archival : {Archival::Yes, Archival::No}) {
    auto pdf = export_pdf_bytes(d, "doc-1", PdfTimestamp{1700000000}, archival);
    ASSERT_TRUE(pdf.has_value()) << (pdf ? "" : pdf.error()[0]);
    // Must live through all the tool runs below, as its destructor deletes the file at the end of
    // each pass.
    TempFile file(*pdf);
    auto [check_rc, check] = run("qpdf --check " + file.path);
    EXPECT_EQ(check_rc, 0) << check;
    auto [meta_rc, meta] = run("pdfinfo -meta " + file.path);
    EXPECT_EQ(meta_rc, 0) << meta;
    // XMP metadata may write a property as an element or as an attribute, so either form is
    // accepted.
    bool claims_pdfa = meta.find("<pdfaid:part>2</pdfaid:part>") != std::string::npos ||
                       meta.find("pdfaid:part=\"2\"") != std::string::npos;
    // Works in both directions: the archival file must claim PDF/A part 2 and the plain one must
    // not.
    EXPECT_EQ(claims_pdfa, archival == Archival::Yes) << meta;
    if (archival == Archival::Yes) {
      bool level_a = meta.find("<pdfaid:conformance>A</pdfaid:conformance>") != std::string::npos ||
                     meta.find("pdfaid:conformance=\"A\"") != std::string::npos;
      EXPECT_TRUE(level_a) << meta;
    }
    auto [fonts_rc, fonts] = run("pdffonts " + file.path);
    ASSERT_EQ(fonts_rc, 0) << fonts;
    // Every font line (after the two header lines) is a built-in family,
    // embedded.
    std::istringstream lines(fonts);
    std::string line;
    int count = 0;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      ++count;
      // The hyphen keeps the families apart: "NotoSans-" does not match "NotoSansArabic-Regular".
      // The search covers the whole line because the name of an embedded subset has a tag in front
      // of it.
      bool builtin = line.find("NotoSans-") != std::string::npos ||
                     line.find("NotoSansArabic-") != std::string::npos;
      EXPECT_TRUE(builtin) << line;
      EXPECT_NE(line.find(" yes "), std::string::npos) << "not embedded: " << line;
    }
    // The Latin text alone uses regular, bold, italic and bold italic, which makes four fonts
    // before any Arabic.
    EXPECT_GE(count, 4) << fonts;
  }
}

TEST(Export, SameInputAndTimestampGiveIdenticalBytes) {
  const std::string markup = doc("#set document(title: \"Same\")\nSame text, same bytes.");
  // Compiled twice on purpose: equal bytes then show that the compile is repeatable too, not just
  // the export of one document.
  auto a = compile_ok(markup);
  auto b = compile_ok(markup);
  for (Archival archival : {Archival::No, Archival::Yes}) {
    auto pa = export_pdf_bytes(a, "id", PdfTimestamp{1700000000}, archival);
    auto pb = export_pdf_bytes(b, "id", PdfTimestamp{1700000000}, archival);
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(*pa, *pb);
    // The timestamp has to reach the file. If it were ignored, the equality above would prove less
    // than it seems to.
    auto later = export_pdf_bytes(a, "id", PdfTimestamp{1800000000}, archival);
    ASSERT_TRUE(later.has_value());
    EXPECT_NE(*pa, *later);
  }
}

TEST(Export, ArchivalFailureFallsBackToPlainWhenPreferred) {
  // A character no built-in font has cannot be written into PDF/A.
  auto d = compile_ok(doc("#set document(title: \"T\")\nsmile \U0001F600"));
  auto strict = export_pdf_bytes(d, "id", PdfTimestamp{0}, Archival::Yes);
  ASSERT_FALSE(strict.has_value());
  ASSERT_FALSE(strict.error().empty());
  EXPECT_EQ(strict.error()[0].rfind("PDF/A-2a error: ", 0), 0u) << strict.error()[0];
  auto preferred = export_pdf_prefer_archival(d, "id", PdfTimestamp{0});
  ASSERT_TRUE(preferred.has_value());
  auto plain = export_pdf_bytes(d, "id", PdfTimestamp{0}, Archival::No);
  ASSERT_TRUE(plain.has_value());
  // Comparing whole files works because the same document, id and timestamp give identical bytes,
  // so equality shows that the plain export was used.
  EXPECT_EQ(*preferred, *plain);
}

TEST(Introspection, MetadataProbesCarryPageAndPosition) {
  // The foreground of the last page comes after the end of the body, where
  // the probe query itself is placed: its probe must be found all the same.
  auto d = compile_ok(
      doc("#set page(background: place(top + left, dx: 10pt, dy: 20pt)[#metadata((id: \"bg\"))],\n"
          "  foreground: place(top + left, dx: 50pt, dy: 60pt)[#metadata((id: \"fg\"))])\n"
          "#place(top + left, dx: 30pt, dy: 40pt)[#metadata((id: \"b1\", natural_h: 12.5, "
          "natural_w: 3pt))]\n"
          "one #pagebreak() two #pagebreak() three"));
  auto probes = read_metadata_probes(d);
  ASSERT_TRUE(probes.has_value());
  // Document order: page 1's background, the placed probe, its foreground,
  // then the background and foreground of pages 2 and 3. The default margin
  // is 2.5 cm of 21 cm.
  const double margin = 70.866141732283;
  // The margin is 2.5 / 2.54 * 72, about 70.866 points. A probe placed in the body is measured
  // from the text area, so b1 is expected at about 100.866 and 110.866, while the background and
  // foreground are measured from the corner of the page.
  struct Want {
    std::string_view json;
    std::uint32_t page;
    double x, y;
  };
  const Want bg1{.json = R"({"id":"bg"})", .page = 1, .x = 10, .y = 20};
  const Want fg1{.json = R"({"id":"fg"})", .page = 1, .x = 50, .y = 60};
  // Seven entries: three on page 1 and two on each of the other pages. In the JSON the number 12.5
  // stays a number, the length 3pt becomes the string "3pt", and the keys keep the order in which
  // they were written.
  const std::vector<Want> want = {bg1,
                                  {.json = R"({"id":"b1","natural_h":12.5,"natural_w":"3pt"})",
                                   .page = 1,
                                   .x = margin + 30,
                                   .y = margin + 40},
                                  fg1,
                                  {bg1.json, 2, 10, 20},
                                  {fg1.json, 2, 50, 60},
                                  {bg1.json, 3, 10, 20},
                                  {fg1.json, 3, 50, 60}};
  // Stops the test on a wrong count, since the loop indexes both lists by the same i.
  ASSERT_EQ(probes->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*probes)[i].value_json, want[i].json) << i;
    EXPECT_EQ((*probes)[i].page, want[i].page) << i;
    EXPECT_NEAR((*probes)[i].x_pt, want[i].x, 1e-6) << i;
    EXPECT_NEAR((*probes)[i].y_pt, want[i].y, 1e-6) << i;
  }
  // The probe query is not part of the document itself.
  EXPECT_EQ(d.page_count(), 3u);
  auto none = compile_ok(doc("no probes here"));
  // A document without metadata gives an empty list, not an error.
  auto empty = read_metadata_probes(none);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(Introspection, PageTextItemsIncludeArabicAndUncoveredCharacters) {
  auto d = compile_ok(
      doc("#box[#box[Acme Trading GmbH]] #rect(width: 5pt) "
          "#text(dir: rtl)[#text(font: \"Noto Sans Arabic\")[رقم فاتورة]] a < & b \U0001F600"));
  auto frames = document_page_frames(d);
  ASSERT_TRUE(frames.has_value());
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_DOUBLE_EQ((*frames)[0].width_pt, 596);
  std::vector<std::string> items;
  for (const TextItem* t : collect_frame_text_items((*frames)[0].frame)) items.push_back(t->text);
  std::string all;
  for (auto& s : items) all += s;
  // The search runs over the joined text because layout may split one phrase into several items.
  EXPECT_NE(all.find("Acme Trading GmbH"), std::string::npos) << all;
  EXPECT_NE(all.find("رقم فاتورة"), std::string::npos) << all;
  // The characters < and & must come back as written, not escaped as they would be in SVG.
  EXPECT_NE(all.find("a < & b"), std::string::npos) << all;
  EXPECT_NE(all.find("\U0001F600"), std::string::npos) << all;
  // The uncovered character is found against the fonts' character maps.
  EXPECT_FALSE(world().book().any_covers(U'\U0001F600'));
}

TEST(Helper, KilledBetweenTwoCompilesIsReplaced) {
  // Also makes sure that a helper is running, which kill_helper requires.
  auto first = compile_ok(doc("before"));
  int old_pid = kill_helper();
  auto second = compile_typst_markup(world(), doc("after"));
  ASSERT_TRUE(second.has_value()) << second.error()[0];
  EXPECT_EQ(page_texts(*second), (std::vector<std::string>{"after"}));
  EXPECT_NE(engine_status(world()).pid, old_pid);
  // Registered files reach the new helper too.
  add_world_file(world(), "/assets/k-preview.png", kPng);
  kill_helper();
  EXPECT_TRUE(compile_typst_markup(world(), doc("#image(\"/assets/k-preview.png\")")).has_value());
}

TEST(Helper, KilledBetweenCompileAndExportTheDocumentIsCompiledAgain) {
  auto d = compile_ok(doc("#set document(title: \"K\")\nkept #pagebreak() pages"));
  auto before = export_pdf_bytes(d, "id", PdfTimestamp{5}, Archival::No);
  ASSERT_TRUE(before.has_value());
  kill_helper();
  auto after = export_pdf_bytes(d, "id", PdfTimestamp{5}, Archival::No);
  ASSERT_TRUE(after.has_value()) << after.error()[0];
  // The document outlives the helper that made it. Equal bytes show that compiling it again gave
  // the same result, not merely some valid PDF.
  EXPECT_EQ(*before, *after);
  // The second kill makes the SVG export face a missing helper as well; otherwise it would use the
  // one just started for the PDF.
  kill_helper();
  auto svgs = render_pages_to_svg(d);
  ASSERT_TRUE(svgs.has_value());
  EXPECT_EQ(svgs->size(), 2u);
}

// The engine config is shared by the whole process, so it is saved before each test and put back
// afterwards. TearDown runs even when an ASSERT leaves the test body early, so a changed limit or
// program name does not reach later tests.
class EngineConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = engine_config(); }
  void TearDown() override { set_engine_config(saved_); }
  EngineConfig saved_;
};

TEST_F(EngineConfigTest, DeathDuringARequestFailsThatRequestOnly) {
  // The helper is frozen before the request goes out and killed once it is
  // sent, so it can never answer first, however the machine schedules it.
  std::atomic<int> armed_pid{0};
  EngineConfig c = saved_;
  c.on_request_sent = [&armed_pid](std::string_view) {
    // The exchange disarms the hook as it fires. The "warm" request finds 0 and passes, "in
    // flight" finds the pid and kills it, and "next" finds 0 again, so its new helper is left
    // alone.
    if (const int pid = armed_pid.exchange(0); pid > 0) kill(pid, SIGKILL);
  };
  set_engine_config(c);
  auto world = new_typst_world();
  ASSERT_TRUE(compile_typst_markup(*world, "warm").has_value());
  const int pid = engine_status(*world).pid;
  // A stopped process does not run, but its input still accepts a small request, and SIGKILL ends
  // it without it being resumed first.
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  armed_pid = pid;
  auto killed = compile_typst_markup(*world, doc("in flight"));
  ASSERT_FALSE(killed.has_value());
  EXPECT_EQ(killed.error(),
            (EngineMessages{
                "the typesetting engine stopped unexpectedly (killed by signal 9); it will be "
                "restarted for the next request"}));
  EXPECT_TRUE(compile_typst_markup(*world, doc("next")).has_value());
}

TEST_F(EngineConfigTest, RecyclingWaitsUntilNoDocumentIsAlive) {
  EngineConfig c = saved_;
  c.recycle_after_compiles = 2;
  set_engine_config(c);
  auto world = new_typst_world();
  auto a = compile_typst_markup(*world, doc("a"));
  ASSERT_TRUE(a.has_value());
  int pid = engine_status(*world).pid;
  // The documents of b and c are temporaries that die at the end of their statements. After c
  // there have been three compiles against a limit of 2, and only a holds the recycle back.
  ASSERT_TRUE(compile_typst_markup(*world, doc("b")).has_value());
  ASSERT_TRUE(compile_typst_markup(*world, doc("c")).has_value());
  EXPECT_EQ(engine_status(*world).pid, pid);  // `a` is still alive
  EXPECT_TRUE(export_pdf_bytes(*a, "id", PdfTimestamp{0}, Archival::No).has_value());
  // The right side compiles before the assignment lets the old document go, so one is alive
  // throughout and this compile cannot recycle the helper either.
  a = compile_typst_markup(*world, doc("d"));  // the old `a` goes, the new one is alive
  { auto drop = std::move(a); }
  // The block above moved the last document out and destroyed it. With four compiles done and none
  // of their documents alive, this one goes to a new helper, the second start.
  ASSERT_TRUE(compile_typst_markup(*world, doc("e")).has_value());
  EXPECT_NE(engine_status(*world).pid, pid);
  EXPECT_EQ(engine_status(*world).starts, 2u);
}

// The warm-up starts the helper before any request, and a helper near its
// recycle has its replacement running before the recycle swaps them.
TEST_F(EngineConfigTest, WarmUpAndReplacementStartAhead) {
  EngineConfig c = saved_;
  c.recycle_after_compiles = 3;
  set_engine_config(c);
  auto world = new_typst_world();
  // Creating a world starts no helper; a pid of -1 means that none is running.
  EXPECT_EQ(engine_status(*world).pid, -1);
  warm_typesetting_engine(*world);
  // The warm-up works in the background, so without this wait the status could be read before the
  // helper is up.
  world->engine().wait_for_background_work();
  const EngineStatus warm = engine_status(*world);
  EXPECT_NE(warm.pid, -1);
  EXPECT_EQ(warm.starts, 1u);
  EXPECT_EQ(warm.compiles_since_start, 0u) << "the warm-up's compile does not wear the helper";
  warm_typesetting_engine(*world);  // a helper runs: nothing more starts
  world->engine().wait_for_background_work();

  ASSERT_TRUE(compile_typst_markup(*world, doc("a")).has_value());
  EXPECT_EQ(engine_status(*world).pid, warm.pid);
  EXPECT_EQ(engine_status(*world).starts, 1u);
  EXPECT_FALSE(engine_status(*world).replacement_ready);
  ASSERT_TRUE(compile_typst_markup(*world, doc("b")).has_value());
  ASSERT_TRUE(compile_typst_markup(*world, doc("c")).has_value());
  // Three compiles reach the limit, but the swap is left to the next compile. Until then the old
  // helper stays in charge while the replacement stands ready.
  world->engine().wait_for_background_work();
  EXPECT_TRUE(engine_status(*world).replacement_ready);
  EXPECT_EQ(engine_status(*world).pid, warm.pid);

  auto d = compile_typst_markup(*world, doc("d"));
  ASSERT_TRUE(d.has_value());
  const EngineStatus swapped = engine_status(*world);
  EXPECT_NE(swapped.pid, warm.pid);
  // A count of 2 shows that the swap took the waiting replacement instead of starting a third
  // helper. The one compile counted since its start is d itself.
  EXPECT_EQ(swapped.starts, 2u);
  EXPECT_EQ(swapped.compiles_since_start, 1u);
  EXPECT_FALSE(swapped.replacement_ready);
  auto pages = render_pages_to_svg(*d);
  ASSERT_TRUE(pages.has_value()) << pages.error()[0];
  EXPECT_EQ(pages->size(), 1u);
}

// A pool's helpers compile side by side and each document stays with the
// helper that made it.
TEST(EnginePool, HelpersCompileSideBySide) {
  auto world = new_typst_world();
  EXPECT_GE(engine_pool_size(), 1u);
  EXPECT_LE(engine_pool_size(), 4u);
  EnginePool pool(*world, 3);
  ASSERT_EQ(pool.size(), 3u);
  // The first place in the pool is the world's own engine, not an extra one.
  EXPECT_EQ(pool.helper(0), world->engine_shared());
  std::vector<std::optional<MeasuredWithPdf>> out(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Six documents go round three helpers: 0 and 3 to the first, 1 and 4 to the second, 2 and 5
    // to the third. Each thread writes only its own element of a vector that is already full size,
    // so no lock is needed.
    threads.emplace_back([&, i] {
      auto r = compile_measured_markup_with_pdf(*world, doc("pool " + std::to_string(i)), PdfTimestamp{0},
                                                Archival::No, pool.helper(i % pool.size()));
      if (r) out[i] = std::move(r).value();
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_TRUE(out[i].has_value()) << i;
    EXPECT_TRUE(out[i]->pdf.has_value()) << i;
    // Read after all the threads have ended, so a document must still be readable after another
    // compile on the same helper.
    auto text = laid_out_characters(out[i]->doc);
    ASSERT_TRUE(text.has_value()) << i;
  }
  // Document 1 was compiled by the second helper, so its text must not have replaced the world's
  // /main.typ.
  EXPECT_EQ(world_source(*world, "/main.typ").value()->find("pool 1"), std::string::npos)
      << "a pool helper's compile leaves the main source";
}

TEST_F(EngineConfigTest, MissingPiecesAreNamed) {
  struct Case {
    std::string node;
    std::string script;
    std::string expected_part;
  };
  char dir_template[] = "/tmp/qv-engine-nopkg-XXXXXX";
  std::string dir = mkdtemp(dir_template);
  // The helper alone, without its npm package beside it.
  {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/engine/helper.js", std::ios::binary);
    // Node looks for packages from the script's own directory upwards, so a copy in a temporary
    // directory does not find those installed in engine/.
    std::ofstream out(dir + "/helper.js", std::ios::binary);
    out << in.rdbuf();
  }
  // The cases fail at successive points: the program, the script, then the package the script
  // loads. An absolute path and a bare program name must lead to the same message.
  const Case cases[] = {
      {.node = "/nonexistent/node", .script = "", .expected_part = "Node.js was not found"},
      {.node = "qv-no-such-node-program", .script = "", .expected_part = "Node.js was not found"},
      {.node = "node",
       .script = dir + "/absent.js",
       .expected_part = "helper script engine/helper.js was not found"},
      {.node = "node",
       .script = dir + "/helper.js",
       .expected_part = "@myriaddreamin/typst-ts-node-compiler"},
  };
  for (const auto& c : cases) {
    EngineConfig config = saved_;
    config.node_program = c.node;
    config.helper_script = c.script;
    set_engine_config(config);
    // A new world has no helper yet, so the compile has to start one from the config just set.
    auto world = new_typst_world();
    auto r = compile_typst_markup(*world, "x");
    ASSERT_FALSE(r.has_value()) << c.expected_part;
    ASSERT_EQ(r.error().size(), 1u);
    EXPECT_EQ(r.error()[0].rfind("typesetting engine unavailable: ", 0), 0u) << r.error()[0];
    EXPECT_NE(r.error()[0].find(c.expected_part), std::string::npos) << r.error()[0];
  }
  unlink((dir + "/helper.js").c_str());
  rmdir(dir.c_str());
}

// A helper whose host quit while a request was in flight (its reply goes
// to a closed pipe) ends at once and quietly, not with an unhandled error.
TEST(EngineHelper, EndsQuietlyWhenItsHostHasGone) {
  int to_helper[2];
  int from_helper[2];
  int errors[2];
  ASSERT_EQ(pipe(to_helper), 0);
  ASSERT_EQ(pipe(from_helper), 0);
  ASSERT_EQ(pipe(errors), 0);
  const std::string script = std::string(QV_SOURCE_DIR) + "/engine/helper.js";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_helper[0], 0);
    dup2(from_helper[1], 1);
    dup2(errors[1], 2);
    // The originals are closed once they are copied to 0, 1 and 2. A leftover copy of to_helper[1]
    // would keep the child's own input from ever ending.
    for (int fd : {to_helper[0], to_helper[1], from_helper[0], from_helper[1], errors[0], errors[1]}) close(fd);
    execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
    // Reached only if node could not be started. Using _exit keeps the child from running the test
    // program's exit handlers, and 127 then fails the status check below.
    _exit(127);
  }
  // The parent gives up the ends it does not use. If it kept errors[1], the read loop below would
  // never see the end of the stream.
  close(to_helper[0]);
  close(from_helper[1]);
  close(errors[1]);
  close(from_helper[0]);  // the host is gone before the reply
  const std::string header = R"({"id":1,"op":"hello"})";
  std::string request(4, '\0');
  // The length goes first as four bytes, lowest byte first: the 21-byte header gives 0x15, 0, 0,
  // 0.
  for (int i = 0; i < 4; ++i) request[static_cast<std::size_t>(i)] = static_cast<char>((header.size() >> (8 * i)) & 0xff);
  request += header;
  ASSERT_EQ(write(to_helper[1], request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string said;
  char buf[4096];
  // Reads until the helper closes its error output, before waiting for its exit, so the helper
  // cannot get stuck on a full pipe.
  for (ssize_t n; (n = read(errors[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Kept open until the helper has ended. Closing it earlier would end the helper's input, and the
  // test could no longer tell that the failed reply was what stopped it.
  close(to_helper[1]);
  close(errors[0]);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace quorvane

#pragma once
// Typesetting for real in the markup and fit tests: compiling generated
// markup in one world per test program, the pages' laid-out text, and the
// text that pdftotext extracts from the exported PDF. The PDF tools are part of the
// test setup: a missing tool fails the test. Set QV_MARKUP_PDF_DIR to a
// folder to keep the PDFs the tests make, for looking at the pages.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/profile.h"
#include "render/markup_fixtures.h"
#include "render/world.h"

namespace quorvane::testing {

// The world the tests of one program share, made on first use.
inline TypesettingWorld& test_world() {
  static const std::shared_ptr<TypesettingWorld> world = new_typst_world();
  return *world;
}

// Compiles `markup`; a compile error fails the calling test with the
// engine's messages.
inline std::optional<CompiledDocument> compile_or_fail(const std::string& markup) {
  auto doc = compile_typst_markup(test_world(), markup);
  if (!doc) {
    std::string messages;
    for (const std::string& m : doc.error()) messages += m + "\n";
    ADD_FAILURE() << "compile failed:\n" << messages;
    return std::nullopt;
  }
  return std::move(doc).value();
}

// The laid-out text of each page, text items joined in frame order.
inline std::vector<std::string> page_texts(const CompiledDocument& doc) {
  std::vector<std::string> out;
  auto frames = document_page_frames(doc);
  EXPECT_TRUE(frames.has_value());
  if (!frames) return out;
  for (const PageFrame& page : *frames) {
    std::string text;
    for (const TextItem* item : collect_frame_text_items(page.frame)) text += item->text;
    out.push_back(std::move(text));
  }
  return out;
}

inline std::pair<int, std::string> run_command(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, ""};
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The PDF of `doc` written to `path`.
inline bool write_pdf(const CompiledDocument& doc, const std::string& path) {
  auto pdf = export_pdf_bytes(doc, "test", PdfTimestamp{1767225600}, Archival::No);
  EXPECT_TRUE(pdf.has_value());
  if (!pdf) return false;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
  return static_cast<bool>(f);
}

// What pdftotext extracts from the PDF of `doc`, pages separated by form
// feeds: in the order the text was written (raw), or with `order` "-layout"
// as it stands on the page, left to right.
inline std::string pdf_text(const CompiledDocument& doc, const std::string& order = "-raw") {
  char name[] = "/tmp/qv-markup-test-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  close(fd);
  const std::string path = name;
  std::string text;
  if (write_pdf(doc, path)) {
    auto [rc, out] = run_command("pdftotext " + order + " -enc UTF-8 " + path + " -");
    EXPECT_EQ(rc, 0) << out;
    text = std::move(out);
  }
  unlink(path.c_str());
  return text;
}

// Keeps the PDF for looking at when QV_MARKUP_PDF_DIR names a folder.
inline void keep_pdf(const CompiledDocument& doc, const std::string& name) {
  if (const char* dir = std::getenv("QV_MARKUP_PDF_DIR")) {
    write_pdf(doc, std::string(dir) + "/" + name + ".pdf");
  }
}

// Every word of a label, looked for in the PDF's text and, because
// pdftotext spells the lam-alef ligatures of Arabic differently from the
// text they were shaped from, in the pages' laid-out text too. Words are
// looked for one by one since right-to-left words come out in visual order.
inline void expect_words(const std::string& pdf, const std::string& laid_out,
                         const std::string& label) {
  std::istringstream words(label);
  std::string word;
  while (words >> word) {
    EXPECT_TRUE(contains(pdf, word) || contains(laid_out, word)) << word << "\n" << pdf;
  }
}

// The letterhead of the sample documents.
inline Profile sample_profile() {
  Profile p;
  p.id = "p1";
  p.display_name = "Northwind Studio";
  p.legal_name = "Northwind Studio Ltd";
  p.address.line1 = "12 Harbour Road";
  p.address.city = "Bristol";
  p.address.postcode = "BS1 4DJ";
  p.phone = "+44 117 496 0000";
  p.email = "accounts@northwind.example";
  p.tax_id = "GB123456789";
  p.payment_note = "Bank transfer to IBAN GB00 NWBK 6016 1331 9268 19";
  p.currency = "EUR";
  return p;
}

}  // namespace quorvane::testing

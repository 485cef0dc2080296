#include "checkdoc/stored_pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "db/database.h"
#include "issued_seed.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class StoredPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-stored-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "docs");
    db_ = open_memory_database().value();
    testing::seed_profile(db_, "p1");
    path_ = dir_ / "docs" / "INV-0001 Client.pdf";
    std::ofstream(path_, std::ios::binary) << kPdf;
    testing::seed_issued(db_, {.id = "a", .number = "INV-0001", .pdf = bytes_of(kPdf), .pdf_path = path_.string()});
    testing::seed_issued(db_, {.id = "v",
                               .number = "INV-0002",
                               .status = Status::void_,
                               .pdf = bytes_of(kPdf),
                               .pdf_path = (dir_ / "gone" / "deeper" / "v.pdf").string()});
    testing::seed_issued(db_, {.id = "dup",
                               .number = "INV-0001",
                               .pdf = bytes_of(kPdf),
                               .pdf_path = (dir_ / "dup.pdf").string(),
                               .duplicate = true});
    testing::seed_draft(db_, "draft", "INV-0100");
  }
  void TearDown() override { fs::remove_all(dir_); }

  IssuedPdfCheck verify(std::string_view id) {
    auto r = verify_issued_pdf_files(db_, platform::real_files(), id);
    EXPECT_TRUE(r);
    return r ? *r : IssuedPdfCheck{};
  }

  static constexpr std::string_view kPdf = "%PDF-1.7\nstored\n%%EOF\n";
  fs::path dir_;
  fs::path path_;
  Connection db_;
};

TEST_F(StoredPdf, ComparesTheFileAndTheRecordWithTheRecordedDigest) {
  EXPECT_EQ(verify("a"), (IssuedPdfCheck{.path = path_.string(),
                                         .number_text = "INV-0001",
                                         .on_disk = OnDiskState::matches,
                                         .record_intact = true}));
  // A recorded digest in upper case with a line feed still matches.
  ASSERT_TRUE(db_.execute("UPDATE documents SET pdf_sha256 = upper(pdf_sha256) || char(10) WHERE id = 'a'"));
  EXPECT_EQ(verify("a").on_disk, OnDiskState::matches);
  EXPECT_TRUE(verify("a").record_intact);

  // Stored bytes changed behind the program's back: the record is no longer
  // intact, while the file, still the bytes issued, matches the digest.
  ASSERT_TRUE(db_.execute("UPDATE document_pdfs SET pdf_blob = X'25504446' WHERE document_id = 'a'"));
  EXPECT_FALSE(verify("a").record_intact);
  EXPECT_EQ(verify("a").on_disk, OnDiskState::matches);

  // Without a recorded digest the file is compared with the stored bytes.
  ASSERT_TRUE(db_.execute("UPDATE documents SET pdf_sha256 = NULL WHERE id = 'a'"));
  EXPECT_TRUE(verify("a").record_intact);
  EXPECT_EQ(verify("a").on_disk, OnDiskState::differs);
}

TEST_F(StoredPdf, WhatStandsAtThePath) {
  std::ofstream(path_, std::ios::binary) << "%PDF-1.7\nchanged\n%%EOF\n";
  EXPECT_EQ(verify("a").on_disk, OnDiskState::differs);
  fs::remove(path_);
  EXPECT_EQ(verify("a").on_disk, OnDiskState::missing);
  EXPECT_TRUE(verify("a").record_intact);
  // A FIFO or a folder at the path is never read, so the check cannot
  // wait on it under the database lock.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(verify("a").on_disk, OnDiskState::differs);
  fs::remove(path_);
  fs::create_directory(path_);
  EXPECT_EQ(verify("a").on_disk, OnDiskState::differs);
  EXPECT_EQ(verify("v").on_disk, OnDiskState::missing);
}

TEST_F(StoredPdf, RefusalsOfBothOperations) {
  using K = StoredPdfError::Kind;
  auto& files = platform::real_files();
  EXPECT_EQ(verify_issued_pdf_files(db_, files, "draft").error().kind(), K::NotIssued);
  EXPECT_EQ(verify_issued_pdf_files(db_, files, "nobody").error().db_error()->kind(), DbError::Kind::NotFound);
  EXPECT_EQ(restore_pdf_from_record(db_, files, "draft").error().kind(), K::NotIssued);
  EXPECT_EQ(restore_pdf_from_record(db_, files, "nobody").error().db_error()->kind(), DbError::Kind::NotFound);
  EXPECT_EQ(restore_pdf_from_record(db_, files, "dup").error().kind(), K::ImportedDuplicate);
  EXPECT_FALSE(fs::exists(dir_ / "dup.pdf"));
}

TEST_F(StoredPdf, RestoreWritesTheStoredBytesWhateverStoodThere) {
  auto& files = platform::real_files();
  const auto restore = [&](std::string_view id) {
    auto r = restore_pdf_from_record(db_, files, id);
    EXPECT_TRUE(r) << (r ? "" : r.error().file_error() ? r.error().file_error()->text() : "db");
    return r ? *r : std::string();
  };
  // A changed file, a FIFO and an empty folder all give way to the stored
  // PDF, and no temporary file is left beside it.
  std::ofstream(path_, std::ios::binary) << "changed by the user";
  EXPECT_EQ(restore("a"), path_.string());
  EXPECT_EQ(contents(path_), kPdf);
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(restore("a"), path_.string());
  EXPECT_EQ(contents(path_), kPdf);
  fs::remove(path_);
  fs::create_directory(path_);
  EXPECT_EQ(restore("a"), path_.string());
  EXPECT_EQ(contents(path_), kPdf);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "docs"), fs::directory_iterator()), 1);
  // A void document's folders, deleted since, are made again.
  EXPECT_EQ(restore("v"), (dir_ / "gone" / "deeper" / "v.pdf").string());
  EXPECT_EQ(contents(dir_ / "gone" / "deeper" / "v.pdf"), kPdf);
  EXPECT_EQ(verify("v").on_disk, OnDiskState::matches);

  // A folder that holds something is not removed: the error is answered
  // and the folder kept.
  fs::remove(path_);
  fs::create_directories(path_ / "keep");
  auto refused = restore_pdf_from_record(db_, files, "a");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), StoredPdfError::Kind::Io);
  EXPECT_TRUE(fs::exists(path_ / "keep"));
}

}  // namespace
}  // namespace quorvane

#pragma once
// What the kill loops share: qv-invoke run as the program in a process group
// of its own (its typesetting helper with it), killed with SIGKILL, and the
// checks made on the documents folder after the next start.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "support/db_readers.h"
#include "util/sha256.h"

namespace quorvane::kill_loop {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// qv-invoke in a process group of its own, fed `input` on standard input.
class Program {
 public:
  Program(const fs::path& data, const fs::path& docs, const std::string& input) {
    int in[2];
    if (::pipe(in) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(in[0], 0);
      ::close(in[0]);
      ::close(in[1]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string d = data.string(), o = docs.string();
      ::execl(QV_INVOKE_PATH, QV_INVOKE_PATH, "--data", d.c_str(), "--docs", o.c_str(), "--today", "2026-03-01",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    ::close(in[0]);
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (pid_ > 0 && !ended_) kill();
  }

  bool started() const { return pid_ > 0; }
  // True once the program has ended (reaped).
  bool ended() {
    if (ended_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = status;
    }
    return ended_;
  }
  void kill() {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    status_ = status;
  }
  // Waits for the end; kills after `limit`.
  bool wait(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!ended()) {
      if (Clock::now() > until) {
        kill();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The helper shares the group; a clean end leaves nothing behind.
    ::kill(-pid_, SIGKILL);
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};


constexpr std::string_view kLayout =
    R"({"v":1,"grid_mm":5,"dir":"ltr","blocks":[{"id":"b1","kind":"notes","x":40,"y":60,"w":300,"h":40,"z":1,"repeat":"every"}]})";

inline std::string draft_line(const std::string& id) {
  return R"({"cmd":"save_draft","args":{"document":{"id":")" + id +
         R"(","profile_id":"p1","doc_type_id":"tinv","purpose":"sales","status":"draft","issuer":{"display_name":"Acme"},)"
         R"("party":{"name":"Client )" + id + R"("},"lines":[{"id":"l1","description":"Work","qty":100,"unit_price":12500,"tax_rate":20000}],"layout":)" +
         std::string(kLayout) + R"(,"issue_date":"2026-03-01","currency":"EUR","notes":"n"}}})" + "\n";
}

inline std::string batch_line(int first, int rows) {
  std::string out = R"({"cmd":"issue_batch","args":{"typeId":"tinv","rows":[)";
  for (int i = 0; i < rows; ++i) {
    if (i > 0) out += ",";
    out += R"({"party_name":"Row )" + std::to_string(first + i) + R"("})";
  }
  return out + "]}}\n";
}

// The profile "Acme" (p1) and its invoice type (tinv, numbers "K-1" on).
inline std::string seed_lines() {
  return
      R"({"cmd":"save_profile","args":{"profile":{"id":"p1","display_name":"Acme","legal_name":"Acme Ltd","is_company":true,"currency":"EUR","due_in_days":14,"paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"}}})"
      "\n"
      R"({"cmd":"save_type","args":{"docType":{"id":"tinv","profile_id":"p1","name":"Invoice","number_prefix":"K-","next_number":1,"purpose":"sales","layout":)" +
      std::string(kLayout) + "}}}\n";
}

// Whether `folder` holds a hidden PDF of an issue or an import in progress.
inline bool hidden_pdf_present(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".qv-") || name.ends_with(".pdf.partial")) return true;
  }
  return false;
}

// The checks after a start: the database is sound, every file under a
// final name in `folder` is one that a row names with its whole PDF (its
// SHA-256), every issued row finds its file, no hidden file is left and no
// number is shown twice on disk.
inline void check_documents_folder(const fs::path& database, const fs::path& folder) {
  Connection db = testing::open_raw(database.string());
  ASSERT_EQ(testing::integrity(db), "ok");
  std::map<std::string, std::string> rows;  // path -> SHA-256
  for (const std::string& row : testing::rows_of(
           db, "SELECT pdf_path, pdf_sha256 FROM documents WHERE status <> 'draft' AND pdf_path IS NOT NULL")) {
    const std::size_t bar = row.rfind('|');
    ASSERT_TRUE(rows.emplace(row.substr(0, bar), row.substr(bar + 1)).second) << "two rows name " << row;
  }
  EXPECT_EQ(testing::int_of(db, "SELECT COUNT(*) FROM documents WHERE status <> 'draft' AND pdf_path IS NULL"), 0);
  std::set<std::string> numbers;
  std::size_t files = 0;
  if (fs::exists(folder)) {
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      ASSERT_FALSE(name.starts_with(".")) << "a hidden file stayed: " << name;
      ++files;
      const auto row = rows.find(e.path().string());
      ASSERT_NE(row, rows.end()) << "no row names " << name;
      const std::string bytes = read_file(e.path());
      EXPECT_EQ(sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
                row->second)
          << name;
      EXPECT_TRUE(numbers.insert(name.substr(0, name.find(' '))).second) << "a number twice on disk: " << name;
    }
  }
  EXPECT_EQ(files, rows.size()) << "an issued row without its file";
}

}  // namespace quorvane::kill_loop

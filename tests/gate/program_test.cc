#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gate/gate_check_names.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch place for one run of the program: its working folder, its
// temporary folder and empty home and XDG folders, so that a run can be
// seen to leave the user's places alone.
struct Scratch {
  fs::path root;
  Scratch() {
    char tmpl[] = "/tmp/qv-gate-run-XXXXXX";
    root = mkdtemp(tmpl);
    for (const char* d : {"work", "tmp", "home", "data", "config", "runtime", "docs"}) {
      fs::create_directories(root / d);
    }
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::map<std::string, std::string> env() const {
    return {{"HOME", (root / "home").string()},
            {"XDG_DATA_HOME", (root / "data").string()},
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_RUNTIME_DIR", (root / "runtime").string()},
            {"XDG_DOCUMENTS_DIR", (root / "docs").string()},
            {"TMPDIR", (root / "tmp").string()},
            {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"}};
  }
};

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs the real program with exactly `args` (no shell between), in `cwd`,
// with exactly `env`.
ProgramRun run(const std::vector<std::string>& args, const fs::path& cwd,
        const std::map<std::string, std::string>& env) {
  const fs::path out_file = cwd.parent_path() / "stdout.txt";
  const fs::path err_file = cwd.parent_path() / "stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    const int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<std::string> argv_s{QV_PROGRAM};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);
    execve(QV_PROGRAM, argv.data(), envp.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ProgramRun r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(out_file);
  r.err = slurp(err_file);
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

using testing::kGateCheckNames;

// The folder argument "--exercise" is both the sample folder and the
// exercise switch; the run passes whole, and leaves the temporary, home and
// XDG folders as empty as it found them.
TEST(GateProgram, FullRunWithSampleFolderNamedExercise) {
  Scratch s;
  const ProgramRun r = run({"--gate", "--render-sample", "--exercise"}, s.root / "work", s.env());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const auto ls = lines(r.out);
  ASSERT_GE(ls.size(), 14u + 6u + 3u) << r.out;
  EXPECT_EQ(ls[0], "Quorvane 1.0.0");
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ls[1 + i], std::string("PASS  ") + kGateCheckNames[i]);
  EXPECT_EQ(ls[13], "12/12 checks passed, 0 skipped");
  EXPECT_EQ(ls[14].rfind("--exercise (temp dir: " + (s.root / "tmp").string() + "/quorvane-exercise-", 0), 0u)
      << ls[14];
  EXPECT_EQ(ls[15], "PASS  export");
  EXPECT_EQ(ls[16], "PASS  import");
  EXPECT_EQ(ls[17], "PASS  render");
  EXPECT_EQ(ls[18], "PASS  statement");
  EXPECT_EQ(ls[19].rfind("EXERCISE OK  4/4 steps, wrote 3 files, ", 0), 0u) << ls[19];
  ASSERT_EQ(ls.size(), 23u);
  EXPECT_NE(ls[20].find("/exercise.cvpack  "), std::string::npos);
  EXPECT_NE(ls[21].find("/exercise-sample.pdf  "), std::string::npos);
  EXPECT_NE(ls[22].find("/exercise-statement.pdf  "), std::string::npos);
  EXPECT_EQ(ls[20].rfind("      /", 0), 0u);

  const fs::path sample = s.root / "work" / "--exercise";
  EXPECT_EQ(slurp(sample / "sample.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_NE(slurp(sample / "sample-page-1.svg").find("<svg"), std::string::npos);
  for (const char* d : {"tmp", "home", "data", "config", "runtime", "docs"}) {
    EXPECT_TRUE(fs::is_empty(s.root / d)) << d;
  }
}

// Only the first "--render-sample" counts, its folder taken as it is (a
// line feed included); a last "--render-sample" is ignored.
TEST(GateProgram, RenderSampleArgumentsAsGiven) {
  Scratch s;
  const fs::path work = s.root / "work";
  const ProgramRun twice = run({"--gate", "--render-sample", "a\nb", "--render-sample", "second"}, work, s.env());
  EXPECT_EQ(twice.status, 0) << twice.out << twice.err;
  EXPECT_TRUE(fs::is_regular_file(work / "a\nb" / "sample.pdf"));
  EXPECT_TRUE(fs::is_regular_file(work / "a\nb" / "sample-page-1.svg"));
  EXPECT_FALSE(fs::exists(work / "second"));

  fs::remove_all(work / "a\nb");
  const ProgramRun last = run({"--render-sample", "--gate", "--render-sample"}, work, s.env());
  // The first "--render-sample" takes "--gate" as its folder.
  EXPECT_TRUE(fs::is_regular_file(work / "--gate" / "sample.pdf"));
  fs::remove_all(work / "--gate");
  const ProgramRun only_last = run({"--gate", "--render-sample"}, work, s.env());
  EXPECT_EQ(only_last.status, 0) << only_last.err;
  EXPECT_NE(only_last.out.find("12/12 checks passed, 0 skipped\n"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(work));
  (void)last;
}

// A sample folder that cannot be made stops the run before any check: the
// reason on standard error, nothing on standard output, status 1.
TEST(GateProgram, SampleFolderThroughAFile) {
  Scratch s;
  const fs::path work = s.root / "work";
  std::ofstream(work / "plain") << "x";
  const ProgramRun r = run({"--gate", "--render-sample", "plain/out"}, work, s.env());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "--render-sample failed: create_dir_all plain/out: Not a directory\n");
}

// A temporary folder that is a regular file: the round trip cannot make its
// folder and the exercise cannot start. The engine helper keeps its private
// folder in the runtime folder, so typesetting still works.
TEST(GateProgram, TemporaryFolderThroughAFile) {
  Scratch s;
  auto env = s.env();
  std::ofstream(s.root / "tmpfile") << "x";
  env["TMPDIR"] = (s.root / "tmpfile").string();
  const ProgramRun r = run({"--gate", "--exercise"}, s.root / "work", env);
  EXPECT_EQ(r.status, 1);
  const auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 14u) << r.out;
  EXPECT_EQ(ls[8].rfind("FAIL  export and import round-trip in temp: create_dir_all " + env["TMPDIR"] +
                            "/quorvane-gate-export-", 0),
            0u)
      << ls[8];
  EXPECT_NE(ls[8].find(": Not a directory"), std::string::npos) << ls[8];
  // The migration check refuses a newer build's file in a folder of its own
  // there too.
  EXPECT_EQ(ls[1].rfind("FAIL  DB migrates: cannot make " + env["TMPDIR"] + "/quorvane-gate-schema-", 0), 0u) << ls[1];
  for (int i : {2, 3, 4, 5, 6, 7, 9, 10, 11, 12}) EXPECT_EQ(ls[i], std::string("PASS  ") + kGateCheckNames[i - 1]);
  EXPECT_EQ(ls[13], "10/12 checks passed, 0 skipped");
  EXPECT_EQ(r.err.rfind("--exercise failed: create_dir_all " + env["TMPDIR"] + "/quorvane-exercise-", 0), 0u)
      << r.err;
  EXPECT_TRUE(fs::is_empty(s.root / "runtime"));
}

// Without Node.js on PATH nothing can be typeset: the two typesetting checks
// and the render and statement steps fail with the engine's message; the
// rest passes.
TEST(GateProgram, NoNodeOnPath) {
  Scratch s;
  auto env = s.env();
  env["PATH"] = (s.root / "runtime").string();
  const ProgramRun r = run({"--gate", "--exercise"}, s.root / "work", env);
  EXPECT_EQ(r.status, 1);
  const auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 20u) << r.out;
  for (int i = 1; i <= 12; ++i) {
    const bool fails = i == 3 || i == 7;
    EXPECT_EQ(ls[i].rfind(std::string(fails ? "FAIL  " : "PASS  ") + kGateCheckNames[i - 1], 0), 0u) << ls[i];
  }
  EXPECT_EQ(ls[13], "10/12 checks passed, 0 skipped");
  EXPECT_EQ(ls[15], "PASS  export");
  EXPECT_EQ(ls[16], "PASS  import");
  EXPECT_EQ(ls[17].rfind("FAIL  render: ", 0), 0u);
  EXPECT_EQ(ls[18].rfind("FAIL  statement: ", 0), 0u);
  EXPECT_EQ(ls[19], "EXERCISE FAIL  2/4 steps passed");
  EXPECT_TRUE(fs::is_empty(s.root / "tmp"));

  // A sample that cannot be typeset makes no folder and runs no check.
  const ProgramRun sample = run({"--gate", "--render-sample", "out"}, s.root / "work", env);
  EXPECT_EQ(sample.status, 1);
  EXPECT_EQ(sample.out, "");
  EXPECT_EQ(sample.err.rfind("--render-sample failed: ", 0), 0u) << sample.err;
  EXPECT_NE(sample.err.find(ls[17].substr(std::string("FAIL  render: ").size())), std::string::npos)
      << sample.err;
  EXPECT_FALSE(fs::exists(s.root / "work" / "out"));
}

}  // namespace
}  // namespace quorvane

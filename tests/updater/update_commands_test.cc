// update_check and update_install through the headless host, against the
// loopback HTTPS server with the test's own authority and signing key. The
// program they update is a file in a private folder, and the restart is
// recorded instead of done (restart_test.cc restarts a real program).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/host.h"
#include "commands/update_commands.h"
#include "updater/update_fixture.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::SignForm;
using testing::TempDir;
using testing::UpdateServer;

constexpr std::string_view kOldProgram = "old program: the one the user runs";
// This is what the address template in open() becomes once its target and arch are filled in, so
// the suite expects the updater to see itself as linux on x86_64.
constexpr std::string_view kManifestPath = "/updates/linux-x86_64/latest.json";

// The lock is needed because the restart callback runs on the command's thread while the test
// reads the count from its own.
struct Restarts {
  std::mutex m;
  std::vector<platform::ProgramImage> images;
  std::size_t count() {
    std::lock_guard lock(m);
    return images.size();
  }
};

// The server is shared by the whole suite, while the folder, program file, recorder and host
// belong to one test. A test normally calls publish() to set what the server answers and open() to
// build the commands, in either order, because the manifest is fetched anew by each command.
class UpdateCommandsTest : public ::testing::Test {
 public:
  // Making the server runs openssl and minisign and starts a node process, so it is done once. A
  // failed start shows up through ok() in each SetUp.
  static void SetUpTestSuite() { server_ = new UpdateServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_->ok()) << server_->failure();
    // The server outlives the test, so the routes and the request log are emptied here; otherwise
    // requests() would also return the paths an earlier test asked for.
    server_->routes("{}");
    std::filesystem::remove(server_->folder() / "requests.log");
    fs::create_directories(app_dir());
    testing::write_bytes(program(), kOldProgram);
    // The mode is set explicitly because the install test checks that the replaced program still
    // has exactly 0755.
    fs::permissions(program(), fs::perms(0755));
  }

  // The program gets a folder of its own, so listing that folder reveals any temporary file an
  // install leaves beside it.
  fs::path app_dir() const { return dir_.path() / "app"; }
  fs::path program() const { return app_dir() / "quorvane"; }

  // Opens the host over the two commands with `change` applied to the
  // updater's options first.
  void open(const std::function<void(updater::UpdaterPluginOptions&)>& change = {}) {
    updater::UpdaterPluginOptions o;
    // The spaces and the newline around the key are deliberate: installs must still succeed with a
    // key that carries surrounding whitespace.
    o.public_key = "  " + server_->key().public_key_base64 + "\n";
    o.trusted_certificates = server_->ca_pem();
    o.program = platform::ProgramImage{program(), {"quorvane", "--profile", "a b"}};
    // The callback holds its own reference to the recorder, so a test may put a new one in
    // restarts_ while an older host still exists.
    auto restarts = restarts_;
    o.restart = [restarts](const platform::ProgramImage& image) -> Result<void, platform::ProgramFileError> {
      std::lock_guard lock(restarts->m);
      restarts->images.push_back(image);
      return {};
    };
    // The change runs after the defaults are filled in, so a test can override any of them, and
    // before the options are moved into the plugin.
    if (change) change(o);
    auto setup = std::make_shared<const UpdateSetup>(
        UpdateSetup{server_->base() + "/updates/{{target}}-{{arch}}/latest.json",
                    updater::build_updater_plugin(std::move(o))});
    // The host gets only a raw pointer to this table. A test that opens a second time therefore
    // resets host_ first, because this assignment destroys the table the old host was using.
    table_ = std::make_unique<CommandTable>(
        std::vector<CommandSpec>{update_check_spec(setup), update_install_spec(setup)});
    auto h = Host::open(HostOptions{.data_dir = dir_.path() / "data", .docs_root = dir_.path() / "docs",
                                    .commands = table_.get()});
    ASSERT_TRUE(h) << h.error().text();
    host_ = std::move(h).value();
  }

  Answer call(const std::string& name) { return host_->invoke_blocking(name, "{}"); }

  // Publishes `release` as version `version`, signed as asked, its manifest
  // at the manifest path and the file at /release; `release_route` is the
  // route of /release.
  // The signature's trusted comment names `signed_as` (the release's own
  // version and this system when empty).
  void publish(std::string_view version, std::string_view release, const char* notes = "Fixes",
               SignForm form = SignForm::Prehashed, const testing::SigningKey* key = nullptr,
               std::string_view release_route = R"({"file":"release.bin"})", std::string_view served = {},
               std::string_view signed_as = {}) {
    // The signature always covers `release`, even when `served` holds other bytes; that is how a
    // tampered download is arranged.
    const std::string sig = server_->sign(release, key ? *key : server_->key(), form,
                                          signed_as.empty() ? updater::signed_release_comment(version)
                                                            : std::string(signed_as));
    ASSERT_FALSE(sig.empty());
    // An empty `served` means "serve the release itself", so it can't stand for an empty file; the
    // empty-release case routes to a separate file instead.
    server_->put("release.bin", served.empty() ? release : served);
    server_->put("latest.json", UpdateServer::manifest(version, server_->base() + "/release", sig, notes));
    // The routes go in last, after the files they name. With the defaults the table is
    // {"/updates/linux-x86_64/latest.json":{"file":"latest.json"},"/release":{"file":"release.bin"}};
    // a `release_route` of "null" makes /release answer 404.
    server_->routes(std::string(R"({")") + std::string(kManifestPath) + R"(":{"file":"latest.json"},"/release":)" +
                    std::string(release_route) + "}");
  }

  // The program file and its folder are exactly as before.
  void expect_program_untouched() {
    EXPECT_EQ(testing::read_text(program()), kOldProgram);
    // Comparing the whole listing also catches a partly written download or a leftover new program
    // file, which the content check alone would miss.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(app_dir())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"quorvane"});
    EXPECT_EQ(restarts_->count(), 0u);
  }

  static UpdateServer* server_;
  TempDir dir_;
  std::shared_ptr<Restarts> restarts_ = std::make_shared<Restarts>();
  // Declared before host_ so that it is destroyed after it; the host points into this table.
  std::unique_ptr<CommandTable> table_;
  std::unique_ptr<Host> host_;
};
UpdateServer* UpdateCommandsTest::server_ = nullptr;

TEST_F(UpdateCommandsTest, LockedRefusesBothWithoutAnyRequest) {
  // A newer release is on offer, so the refusals can only come from the lock and not from there
  // being nothing to install.
  publish("1.2.0", "new program");
  open();
  host_->state().locked.store(true);
  EXPECT_EQ(call("update_check"), Answer::error("refused: locked"));
  EXPECT_EQ(call("update_install"), Answer::error("refused: locked"));
  EXPECT_TRUE(server_->requests().empty());
  expect_program_untouched();
}

TEST_F(UpdateCommandsTest, NothingNewerIsNullForCheckAndNoUpdateForInstall) {
  open();
  // Same version, an older one, a pre-release of the running version, and a
  // server that publishes nothing.
  for (std::string_view version : {"1.0.0", "0.9.12", "1.0.0-rc.1", "1.0.0+rebuilt"}) {
    // The running version is 1.0.0. In semantic versioning 1.0.0-rc.1 comes before 1.0.0, and
    // build metadata such as +rebuilt doesn't count in the order, so none of the four is newer.
    publish(version, "new program");
    EXPECT_EQ(call("update_check"), Answer::result("null")) << version;
    EXPECT_EQ(call("update_install"), Answer::error("no update")) << version;
  }
  server_->routes(std::string(R"({")") + std::string(kManifestPath) + R"(":{"status":204}})");
  EXPECT_EQ(call("update_check"), Answer::result("null"));
  EXPECT_EQ(call("update_install"), Answer::error("no update"));
  // No path but the manifest's was requested, so update_install gave up before it fetched
  // /release.
  for (const std::string& path : server_->requests()) EXPECT_EQ(path, kManifestPath);
  expect_program_untouched();
}

TEST_F(UpdateCommandsTest, ANewerReleaseIsOfferedWithItsNotesOrNull) {
  open();
  // The notes contain quotes and a line break, so the expected answer shows that they are escaped
  // again when the answer's JSON is written.
  publish("1.2.0", "new program", "Faster \"issue\"\nand fixes");
  EXPECT_EQ(call("update_check"), Answer::result(R"({"version":"1.2.0","notes":"Faster \"issue\"\nand fixes"})"));
  // A pre-release still counts as newer when its base version is higher: 1.0.1-beta.2 comes after
  // 1.0.0. The null notes must reach the answer as null, not as an empty string.
  publish("1.0.1-beta.2", "new program", nullptr);
  EXPECT_EQ(call("update_check"), Answer::result(R"({"version":"1.0.1-beta.2","notes":null})"));
  // A check downloads nothing and writes nothing.
  for (const std::string& path : server_->requests()) EXPECT_EQ(path, kManifestPath);
  expect_program_untouched();
}

TEST_F(UpdateCommandsTest, InstallPutsTheVerifiedReleaseInPlaceAndRestarts) {
  for (SignForm form : {SignForm::Plain, SignForm::Prehashed}) {
    SCOPED_TRACE(form == SignForm::Plain ? "plain" : "prehashed");
    // The previous round replaced the program and recorded a restart, so both are reset to let
    // each signature form start from the same state.
    testing::write_bytes(program(), kOldProgram);
    restarts_ = std::make_shared<Restarts>();
    host_.reset();
    open();
    const std::string release = "#!/bin/sh\necho 1.2.0\n" + std::string(100000, 'x');
    // The release address redirects once, to another https:// address.
    server_->put("moved.bin", release);
    // This call is for the signature, the manifest and the files. The routes it writes are
    // replaced below, before any request, by a table that redirects to a full address and sends
    // the body chunked.
    publish("1.2.0", release, "Fixes", form, nullptr, R"({"redirect":"/moved"})");
    const std::string routes = std::string(R"({")") + std::string(kManifestPath) +
                               R"(":{"file":"latest.json"},"/release":{"redirect":")" + server_->base() +
                               R"(/moved"},"/moved":{"file":"moved.bin","chunked":true}})";
    server_->routes(routes);

    EXPECT_EQ(call("update_install"), Answer::result("null"));
    EXPECT_EQ(testing::read_text(program()), release);
    struct stat st {};
    ASSERT_EQ(stat(program().c_str(), &st), 0);
    // The mask drops the file-type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(app_dir())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"quorvane"});
    ASSERT_EQ(restarts_->count(), 1u);
    EXPECT_EQ(restarts_->images[0].path, program());
    // The argument with a space must come back as one element, which shows the arguments are never
    // joined and split again.
    EXPECT_EQ(restarts_->images[0].arguments, (std::vector<std::string>{"quorvane", "--profile", "a b"}));
  }
}

TEST_F(UpdateCommandsTest, TheRestartWaitsForDatabaseWorkUnderWay) {
  open();
  const std::string release = "#!/bin/sh\necho 1.2.0\n";
  publish("1.2.0", release);
  // An optional lets the test give the database back at a chosen moment with reset(), rather than
  // at the end of a scope.
  std::optional<DbGuard> held;
  {
    auto g = host_->state().db.lock();
    ASSERT_TRUE(g);
    held.emplace(std::move(g).value());
  }
  std::promise<Answer> answered;
  // invoke() has to return while the command is still waiting; the blocking call() would deadlock
  // here, because this thread holds the database.
  host_->invoke("update_install", "{}", [&](Answer a) { answered.set_value(std::move(a)); });
  auto answer = answered.get_future();
  // The release is put in place while another command holds the database;
  // the restart waits for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The new content appearing in the program file is the only sign that the install step is over,
  // so the file is polled, for at most 20 seconds.
  while (testing::read_text(program()) != release && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(testing::read_text(program()), release);
  // No answer within 300 ms, with the release already in place, shows the command is held up at
  // the restart.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(restarts_->count(), 0u);
  // Releasing the guard lets the command finish; get() then blocks until the callback has
  // delivered the answer.
  held.reset();
  EXPECT_EQ(answer.get(), Answer::result("null"));
  EXPECT_EQ(restarts_->count(), 1u);
}

TEST_F(UpdateCommandsTest, ABadReleaseInstallsNothing) {
  const std::string release = "#!/bin/sh\necho 1.2.0\n" + std::string(100000, 'r');
  std::string tampered = release;
  // The release is a 21-byte script followed by filler, so index 50000 is an 'r' (0x72), which
  // becomes 'R' (0x52). The length stays the same, leaving only the signature to reveal the
  // change.
  tampered[50000] ^= 0x20;
  // `arrange` sets up the server and `options` adjusts the updater. Only the start of the error is
  // compared, because some messages go on with details such as a key or a library's own text.
  struct Case {
    std::string name;
    std::function<void(UpdateCommandsTest&)> arrange;
    std::function<void(updater::UpdaterPluginOptions&)> options;
    std::string error_start;
  };
  const std::string base = server_->base();
  const std::vector<Case> cases = {
      {"signed with another key",
       [&](UpdateCommandsTest& t) { t.publish("1.2.0", release, "x", SignForm::Prehashed, &server_->other_key()); },
       {}, "release signature refused: it was made with the key "},
      {"a tampered byte",
       [&](UpdateCommandsTest& t) {
         t.publish("1.2.0", release, "x", SignForm::Plain, nullptr, R"({"file":"release.bin"})", tampered);
       },
       {}, "release signature refused: the file does not match its signature"},
      {"a body cut short",
       [&](UpdateCommandsTest& t) {
         // Only 40000 of the 100021 bytes arrive. The error must be the transfer's, not a
         // signature mismatch on a partial file.
         t.publish("1.2.0", release, "x", SignForm::Prehashed, nullptr, R"({"file":"release.bin","cut":40000})");
       },
       {}, "update download failed: transfer closed with"},
      {"a release over the cap, announced",
       [&](UpdateCommandsTest& t) { t.publish("1.2.0", release); },
       [](updater::UpdaterPluginOptions& o) { o.max_release_bytes = 65536; },
       "update download failed: the file at " + base + "/release is larger than 65536 bytes"},
      {"a release over the cap, streamed",
       [&](UpdateCommandsTest& t) {
         // A chunked body announces no length, so the updater can find that 100021 bytes exceed
         // 65536 only by counting while it receives.
         t.publish("1.2.0", release, "x", SignForm::Prehashed, nullptr, R"({"file":"release.bin","chunked":true})");
       },
       [](updater::UpdaterPluginOptions& o) { o.max_release_bytes = 65536; },
       "update download failed: the file at " + base + "/release is larger than 65536 bytes"},
      {"an empty release",
       [&](UpdateCommandsTest& t) {
         t.publish("1.2.0", release, "x", SignForm::Prehashed, nullptr, R"({"file":"empty.bin"})");
         server_->put("empty.bin", "");
       },
       {}, "update download failed: the release file is empty"},
      {"a release that is not there",
       [&](UpdateCommandsTest& t) { t.publish("1.2.0", release, "x", SignForm::Prehashed, nullptr, "null"); },
       {}, "update download failed: The requested URL returned error: 404"},
      {"a redirect to http://",
       [&](UpdateCommandsTest& t) {
         // The expected error names the address scheme and not a failed connection, so the
         // redirect is turned down before anything is contacted.
         t.publish("1.2.0", release, "x", SignForm::Prehashed, nullptr,
                   R"({"redirect":"http://127.0.0.1:1/release"})");
       },
       {}, "update download failed: only https:// addresses are followed"},
      {"a manifest over 64 KiB",
       [&](UpdateCommandsTest& t) { t.publish("1.2.0", release, std::string(70000, 'n').c_str()); },
       {}, "update check failed: the file at " + base + std::string(kManifestPath) + " is larger than 65536 bytes"},
      {"a corrupt manifest",
       [&](UpdateCommandsTest& t) {
         t.publish("1.2.0", release);
         // This overwrites the good manifest that publish() has just written with JSON that breaks
         // off after "url".
         server_->put("latest.json", "{\"version\":\"1.2.0\",\"url\":");
       },
       {}, "unreadable update manifest: "},
      {"a manifest redirected to http://",
       [&](UpdateCommandsTest&) {
         server_->routes(std::string(R"({")") + std::string(kManifestPath) +
                         R"(":{"redirect":"http://127.0.0.1:1/latest.json"}})");
       },
       {}, "update check failed: only https:// addresses are followed"},
      {"a server certificate of another authority",
       [&](UpdateCommandsTest& t) { t.publish("1.2.0", release); },
       [](updater::UpdaterPluginOptions& o) { o.trusted_certificates = server_->other_ca_pem(); },
       "update check failed: "},
      // The manifest is not signed: a release it names is taken only for
      // the version and system its signature names.
      {"an older signed release offered as 9.9.9",
       [&](UpdateCommandsTest& t) {
         // The signature is valid for these bytes and 9.9.9 is newer than 1.0.0, so only the
         // version in the signed trusted comment can stop this older release.
         t.publish("9.9.9", release, "x", SignForm::Prehashed, nullptr, R"({"file":"release.bin"})", {},
                   "quorvane 1.0.0 linux-x86_64");
       },
       {}, R"(release refused: its signature is for "quorvane 1.0.0 linux-x86_64", not "quorvane 9.9.9 linux-x86_64")"},
      {"a release of another system",
       [&](UpdateCommandsTest& t) {
         // Here the version matches and the system alone differs, so both parts of the signed
         // comment are shown to count.
         t.publish("1.2.0", release, "x", SignForm::Plain, nullptr, R"({"file":"release.bin"})", {},
                   "quorvane 1.2.0 windows-x86_64");
       },
       {}, R"(release refused: its signature is for "quorvane 1.2.0 windows-x86_64", not "quorvane 1.2.0 linux-x86_64")"},
      {"a signature that names no product and version",
       [&](UpdateCommandsTest& t) {
         t.publish("1.2.0", release, "x", SignForm::Prehashed, nullptr, R"({"file":"release.bin"})", {}, "release");
       },
       {}, R"(release refused: its signature is for "release", not "quorvane 1.2.0 linux-x86_64")"},
      {"a public key that is no minisign key",
       [&](UpdateCommandsTest& t) { t.publish("1.2.0", release); },
       [](updater::UpdaterPluginOptions& o) { o.public_key = "aGVsbG8="; },
       "invalid update public key: not a minisign public-key file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old host must go before open() replaces the command table it points to.
    host_.reset();
    server_->routes("{}");
    c.arrange(*this);
    open(c.options);
    const Answer answer = call("update_install");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with(c.error_start)) << answer.text;
    // The recorder is shared by all the cases, so a restart in any of them would fail this check
    // from then on.
    expect_program_untouched();
    // A failure of the check is update_check's answer too.
    const bool check_fails = c.error_start.starts_with("update check") ||
                             c.error_start.starts_with("unreadable") || c.error_start.starts_with("invalid");
    // Checking never fetches /release, so a release with a bad body or signature is still offered.
    // Only the cases whose error concerns the manifest, its transfer or the public key fail here
    // too.
    const Answer checked = call("update_check");
    EXPECT_EQ(checked.ok, !check_fails) << checked.text;
  }
}

TEST_F(UpdateCommandsTest, AProgramFileThatCannotBeReplacedStaysAsItWas) {
  const std::string release = "#!/bin/sh\necho 1.2.0\n";
  // One valid release serves every case, so the failure can come only from the program path.
  publish("1.2.0", release);
  struct Case {
    fs::path program;
    std::string error_start;
  };
  const fs::path folder_as_program = dir_.path() / "folder";
  fs::create_directories(folder_as_program);
  // The three paths are a folder, a file whose folder takes no new files, and a path where nothing
  // exists. The last two expectations stop before the system's reason, which isn't pinned down.
  const Case cases[] = {
      {folder_as_program, "update install failed: cannot replace the program file " +
                              folder_as_program.string() + ": it is not a regular file"},
      // A folder nobody may create files in, whoever runs the test.
      {"/proc/self/status", "update install failed: cannot create the new program file beside /proc/self/status: "},
      {dir_.path() / "missing", "update install failed: cannot replace the program file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string());
    host_.reset();
    open([&](updater::UpdaterPluginOptions& o) { o.program = platform::ProgramImage{c.program, {"x"}}; });
    const Answer answer = call("update_install");
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.text.starts_with(c.error_start)) << answer.text;
    EXPECT_EQ(restarts_->count(), 0u);
  }
  // The failed installs must not have left a temporary file in the folder or created the missing
  // program.
  EXPECT_TRUE(fs::is_empty(folder_as_program));
  EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
  expect_program_untouched();
}

TEST_F(UpdateCommandsTest, AReleaseWithdrawnAfterTheCheckIsNoUpdate) {
  open();
  publish("1.2.0", "new program");
  EXPECT_EQ(call("update_check"), Answer::result(R"({"version":"1.2.0","notes":"Fixes"})"));
  // The manifest now names the running version, as if 1.2.0 had been withdrawn between the two
  // commands.
  publish("1.0.0", "new program");
  EXPECT_EQ(call("update_install"), Answer::error("no update"));
  // Two manifest requests and none for /release: install asks the server again instead of acting
  // on the earlier check.
  EXPECT_EQ(server_->requests(), (std::vector<std::string>{std::string(kManifestPath), std::string(kManifestPath)}));
  expect_program_untouched();
}

TEST_F(UpdateCommandsTest, AnEndpointThatIsNoHttpsAddressIsRefusedBeforeAnyRequest) {
  updater::UpdaterPluginOptions o;
  o.public_key = server_->key().public_key_base64;
  auto plugin = updater::build_updater_plugin(std::move(o));
  // build_updater() is called directly, without a host, so the address is judged when the updater
  // is built. The error quotes the endpoint as given, even when it is empty.
  for (std::string_view endpoint : {"http://127.0.0.1/latest.json", "ftp://h/x", "not an address", ""}) {
    auto built = updater::build_updater(*plugin, endpoint);
    ASSERT_FALSE(built) << endpoint;
    EXPECT_TRUE(built.error().text().starts_with("invalid update address \"" + std::string(endpoint) + "\": "))
        << built.error().text();
  }
  auto built = updater::build_updater(*plugin, "https://h/updates/{{target}}-{{arch}}/latest.json");
  ASSERT_TRUE(built) << built.error().text();
  // {{target}} became linux and {{arch}} became x86_64; the rest of the address is unchanged.
  EXPECT_EQ(built->endpoint(), "https://h/updates/linux-x86_64/latest.json");
}

TEST(ProgramUpdateSetup, UsesTheCompiledInChannelAndTheRunningProgram) {
  auto setup = program_update_setup();
  ASSERT_TRUE(setup && setup->plugin);
  auto built = updater::build_updater(*setup->plugin, setup->endpoint);
  ASSERT_TRUE(built) << built.error().text();
  EXPECT_EQ(built->endpoint(), "https://updates.quorvane.example/updates/linux-x86_64/latest.json");
  const auto& program = setup->plugin->options().program;
  ASSERT_TRUE(program) << program.error().text();
  // /proc/self/exe is a link to the running binary, here the test program itself, and canonical()
  // resolves it to the real path that the setup must report.
  EXPECT_EQ(program->path, fs::canonical("/proc/self/exe"));
  EXPECT_FALSE(program->arguments.empty());
}

}  // namespace
}  // namespace quorvane

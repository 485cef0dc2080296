/*
 * Prepares everything the updater tests need by running openssl and minisign in a temporary folder
 * and then starting a node server on that folder. The test and the server process share state only
 * through files there: the test writes the routes and the files they name, and reads back the
 * request log. The constructor works in a fixed order, since the server needs its certificate and
 * a route table before it starts, and it stops at the first failure with the reason in failure_.
 * After that a test signs some bytes, puts them and a manifest in the folder, and switches the
 * routes.
 */
#include "updater/update_fixture.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace quorvane::testing {

namespace fs = std::filesystem;

// The command's output goes to a file named after the shell's process id and is shown only on
// failure. Input comes from /dev/null, so a tool that asks a question gets end of file instead of
// hanging. The text reaches the shell as it is, so callers do their own quoting.
bool run_command(const std::string& command) {
  const std::string full = command + " </dev/null >/tmp/qv-updater-cmd.$$ 2>&1 || { cat /tmp/qv-updater-cmd.$$ >&2; "
                           "rm -f /tmp/qv-updater-cmd.$$; exit 1; }; rm -f /tmp/qv-updater-cmd.$$";
  const int rc = std::system(full.c_str());
  if (rc != 0) std::cerr << "command failed: " << command << "\n";
  return rc == 0;
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file that can't be opened reads as empty. requests() relies on this when there is no log yet,
// and the certificate and key steps treat an empty result as failure.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::string base64(std::string_view bytes) {
  // The length libsodium gives includes a NUL: 4 bytes need 9, and the final resize leaves the 8
  // characters of text.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Only quotes, backslashes and line breaks are escaped, which covers the multi-line signature
// text; other control characters must not be passed in.
std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

UpdateServer::UpdateServer() {
  if (sodium_init() < 0) {
    failure_ = "libsodium did not start";
    return;
  }
  if (!make_authorities()) {
    failure_ = "the openssl command could not make the test certificates";
    return;
  }
  if (!make_key("ours", key_) || !make_key("stranger", other_key_)) {
    failure_ = "the minisign command could not make the test keys";
    return;
  }
  routes("{}");
  const fs::path script = fs::path(QV_SOURCE_DIR) / "tests/updater/update_server.js";
  auto spawned = platform::ChildProcess::spawn(
      {.program = "node",
       .args = {script.string(), (dir_.path() / "server.pem").string(), (dir_.path() / "server.key").string(),
                dir_.path().string()},
       .env = {}});
  if (!spawned) {
    failure_ = "node could not start: " + spawned.error().text();
    return;
  }
  node_ = std::move(spawned).value();
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reading one byte at a time stops exactly at the end of the line that holds the port. The
  // single deadline covers the whole line, not each byte.
  for (char c = 0; c != '\n';) {
    if (!node_->read_exact(&c, 1, deadline)) {
      failure_ = "the test server did not start";
      return;
    }
    if (c != '\n') line += c;
  }
  // atoi gives 0 for text that is no number, so the test for a positive port also rejects a
  // garbled line.
  port_ = std::atoi(line.c_str());
  ok_ = port_ > 0;
  if (!ok_) failure_ = "the test server printed no port";
}

UpdateServer::~UpdateServer() {
  // node_ is null when the constructor gave up before starting the server.
  if (node_) node_->stop(std::chrono::milliseconds(500));
}

bool UpdateServer::make_authorities() {
  const std::string d = dir_.path().string();
  // -nodes leaves the private key unencrypted, so openssl never asks for a passphrase.
  auto ca = [&](const std::string& name) {
    return run_command("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" +
                       name + "' -keyout " + d + "/" + name + ".key -out " + d + "/" + name + ".pem");
  };
  if (!ca("test-ca") || !ca("other-ca")) return false;
  write_bytes(dir_.path() / "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  if (!run_command("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
                   "-keyout " + d + "/server.key -out " + d + "/server.csr") ||
      !run_command("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + d + "/test-ca.pem -CAkey " + d +
                   "/test-ca.key -CAcreateserial -extfile " + d + "/server.ext -out " + d + "/server.pem")) {
    return false;
  }
  ca_file_ = dir_.path() / "test-ca.pem";
  ca_pem_ = read_text(ca_file_);
  other_ca_pem_ = read_text(dir_.path() / "other-ca.pem");
  return !ca_pem_.empty() && !other_ca_pem_.empty();
}

// -W makes a key pair without a password, so signing can run unattended. The Base64 covers the
// whole public-key file, its comment line included, not just the key line.
bool UpdateServer::make_key(const std::string& name, SigningKey& out) {
  const fs::path secret = dir_.path() / (name + ".key");
  const fs::path pub = dir_.path() / (name + ".pub");
  if (!run_command("minisign -G -W -f -p " + pub.string() + " -s " + secret.string())) return false;
  out.secret_file = secret;
  out.public_key_base64 = base64(read_text(pub));
  return !out.public_key_base64.empty();
}

std::string UpdateServer::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

// These files share the folder with the server's certificate, keys and routes.json, so `name` must
// not be one of those.
void UpdateServer::put(std::string_view name, std::string_view bytes) { write_bytes(dir_.path() / name, bytes); }

void UpdateServer::routes(std::string_view json) {
  // Written whole under another name and renamed, so the server never reads
  // half a table.
  write_bytes(dir_.path() / "routes.json.new", json);
  fs::rename(dir_.path() / "routes.json.new", dir_.path() / "routes.json");
}

std::vector<std::string> UpdateServer::requests() const {
  std::vector<std::string> out;
  std::istringstream in(read_text(dir_.path() / "requests.log"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string UpdateServer::sign(std::string_view bytes, const SigningKey& key, SignForm form,
                               std::string_view trusted_comment) const {
  // The counter gives each call its own input and signature file, so no earlier signature can be
  // read back by mistake.
  static int counter = 0;
  const fs::path file = dir_.path() / ("to-sign-" + std::to_string(++counter));
  write_bytes(file, bytes);
  const fs::path sig = file.string() + ".minisig";
  // Plain selects minisign's legacy form, which signs the file itself; without -l it signs a hash
  // of the file.
  const std::string legacy = form == SignForm::Plain ? " -l" : "";
  // The trusted comment stands in single quotes in the shell command, so it must not contain one.
  if (!run_command("minisign -S" + legacy + " -s " + key.secret_file.string() + " -m " + file.string() + " -x " +
                   sig.string() + " -t '" + std::string(trusted_comment) + "'")) {
    return {};
  }
  return read_text(sig);
}

std::string UpdateServer::manifest(std::string_view version, std::string_view url, std::string_view signature,
                                   const char* notes) {
  return "{\"version\":" + json_string(version) + ",\"notes\":" + (notes ? json_string(notes) : "null") +
         ",\"url\":" + json_string(url) + ",\"signature\":" + json_string(signature) + "}";
}

}  // namespace quorvane::testing

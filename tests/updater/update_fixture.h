#pragma once
// What the updater tests share: a test certificate authority and a server
// certificate made with the openssl command, two minisign key pairs made
// with the minisign command (ours and a stranger's), and the loopback HTTPS
// server of update_server.js, whose answers the test sets per path.
//
// Every tool is required: a missing openssl, minisign or node fails the
// test that needs it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace quorvane::testing {

enum class SignForm { Plain, Prehashed };

struct SigningKey {
  std::filesystem::path secret_file;
  std::string public_key_base64;  // Base64 of the public-key file
};

// Runs `command` through the shell; false (with its output on stderr) when
// it fails.
bool run_command(const std::string& command);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_text(const std::filesystem::path& path);

class UpdateServer {
 public:
  // Makes the authorities, the keys and starts the server; check ok().
  UpdateServer();
  ~UpdateServer();

  bool ok() const { return ok_; }
  const std::string& failure() const { return failure_; }

  // "https://127.0.0.1:PORT".
  std::string base() const;
  // PEM of the authority that signed the server's certificate, and of
  // another one that did not.
  const std::string& ca_pem() const { return ca_pem_; }
  const std::string& other_ca_pem() const { return other_ca_pem_; }
  const std::filesystem::path& ca_file() const { return ca_file_; }
  const SigningKey& key() const { return key_; }
  const SigningKey& other_key() const { return other_key_; }

  // Puts a file the routes can name.
  void put(std::string_view name, std::string_view bytes);
  // Replaces the table of routes (routes.json, see update_server.js).
  void routes(std::string_view json);
  // The paths requested so far, in order.
  std::vector<std::string> requests() const;

  // The minisign signature file text of `bytes` made with `key`.
  std::string sign(std::string_view bytes, const SigningKey& key, SignForm form,
                   std::string_view trusted_comment = "release") const;

  // A manifest JSON text; "notes" is null when `notes` is null.
  static std::string manifest(std::string_view version, std::string_view url, std::string_view signature,
                              const char* notes);

  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  bool make_authorities();
  bool make_key(const std::string& name, SigningKey& out);

  TempDir dir_;
  std::filesystem::path ca_file_;
  std::string ca_pem_;
  std::string other_ca_pem_;
  SigningKey key_;
  SigningKey other_key_;
  std::unique_ptr<platform::ChildProcess> node_;
  int port_ = 0;
  bool ok_ = false;
  std::string failure_;
};

}  // namespace quorvane::testing

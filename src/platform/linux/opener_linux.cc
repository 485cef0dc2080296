// The Linux desktop: GIO opens with the user's default application and asks
// the file manager over D-Bus to show an item; CUPS's `lp` prints.

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/opener.h"

extern char** environ;

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

// Owns one GLib reference or allocation and gives it back on every road out.
template <class T, void (*Free)(T*)>
class GOwned {
 public:
  explicit GOwned(T* p = nullptr) : p_(p) {}
  ~GOwned() {
    if (p_ != nullptr) Free(p_);
  }
  GOwned(const GOwned&) = delete;
  GOwned& operator=(const GOwned&) = delete;
  T* get() const { return p_; }
  T** out() { return &p_; }

 private:
  T* p_;
};

void free_chars(gchar* s) { g_free(s); }
using OwnedError = GOwned<GError, g_error_free>;
using OwnedChars = GOwned<gchar, free_chars>;

// The file: URI GLib makes from a path; a relative path is taken from the
// current folder, and every byte that a URI cannot hold is escaped, so no
// text of the path can read as a scheme, a query or an option.
std::string uri_of(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  OwnedChars uri(g_file_get_uri(file));
  g_object_unref(file);
  return uri.get() != nullptr ? std::string(uri.get()) : std::string();
}

std::string error_text(const GError* e, std::string_view fallback) {
  return e != nullptr && e->message != nullptr ? std::string(e->message) : std::string(fallback);
}

// Asks the file manager to show the item selected, through the desktop's
// FileManager1 service on the session bus.
OpenerResult show_item_over_dbus(const fs::path& path) {
  OwnedError error;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (bus == nullptr) return unexpected(OpenError(error_text(error.get(), "no session bus")));
  const std::string uri = uri_of(path);
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      error.out());
  g_object_unref(bus);
  if (reply == nullptr) return unexpected(OpenError(error_text(error.get(), "the file manager did not answer")));
  g_variant_unref(reply);
  return {};
}

// The folder that holds `path`, from its absolute form.
fs::path holding_folder(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec).lexically_normal();
  if (ec) full = path;
  if (!full.has_filename()) full = full.parent_path();
  return full.has_parent_path() ? full.parent_path() : full;
}

// Runs `lp` on the file, without a shell, its input from /dev/null and its
// output and errors read into a buffer of ours (they would otherwise land
// in the program's own streams). Answers lp's exit status: 127 when it
// could not be started, 128 + the signal when a signal ended it.
int run_lp(const std::string& file) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return 127;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::string program = "lp";
  std::string arg = file;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return 127;
  }
  // Drained so that lp never stalls on a full pipe; what it said is not
  // shown to the user, whose answer is the status alone.
  std::array<char, 4096> sink{};
  for (;;) {
    const ssize_t n = ::read(out[0], sink.data(), sink.size());
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

class LinuxOpener final : public Opener {
 public:
  OpenerResult open_path(const fs::path& path) override {
    const std::string uri = uri_of(path);
    if (uri.empty()) return unexpected(OpenError("the path cannot be opened"));
    OwnedError error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
      return unexpected(OpenError(error_text(error.get(), "no application opens this file")));
    }
    return {};
  }

  OpenerResult reveal_item(const fs::path& path) override {
    if (show_item_over_dbus(path)) return {};
    // No file manager answers the call (no session bus, or a desktop
    // without the service): the folder alone is the next best view.
    return open_path(holding_folder(path));
  }

  OpenerResult print_file(const fs::path& path) override {
    // lp reads an argument that begins with "-" as an option; an absolute
    // path begins with "/", so the file is always the file.
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    if (ec || full.empty()) return unexpected(OpenError(print_verb_failure(127)));
    const int status = run_lp(full.string());
    if (status != 0) return unexpected(OpenError(print_verb_failure(status)));
    return {};
  }

  OpenerResult share_file(const fs::path&, std::string_view) override {
    return unexpected(OpenError(std::string(kShareNotAvailable)));
  }
};

}  // namespace

std::string print_verb_failure(int status) { return "the shell print verb answered " + std::to_string(status); }

Opener& system_opener() {
  static LinuxOpener opener;
  return opener;
}

}  // namespace quorvane::platform

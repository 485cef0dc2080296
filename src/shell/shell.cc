#include "shell/shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <thread>
#include <utility>

#include "commands/host.h"
#include "commands/table.h"
#include "fileopen/routing.h"
#include "i18n/current_language.h"
#include "i18n/ui_text.h"
#include "json/json.h"
#include "platform/documents_folder.h"
#include "platform/files.h"
#include "shell/indicator_library.h"
#include "shell/program_commands.h"
#include "shell/single_instance.h"
#include "shell/zoom.h"
#include "util/app_config.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTrayId = "quorvane-tray";
constexpr std::string_view kTrayOpen = "tray-open";
constexpr std::string_view kTrayQuit = "tray-quit";
constexpr std::string_view kMessageHandler = "quorvane";

// The page defines this receiver; the event and its payload (JSON text)
// arrive as the function's arguments, never as script text.
constexpr const char kReceiverBody[] =
    "const r = globalThis.__quorvaneReceive; if (typeof r === 'function') r(event, payload);";

struct AppCommand {
  std::string_view id;
  std::string_view accelerator;
};

constexpr AppCommand kAppCommands[] = {
    {"new-document", "CmdOrCtrl+N"},
    {"check-document", "CmdOrCtrl+Shift+K"},
    {"register", "CmdOrCtrl+Shift+R"},
    {"print", "CmdOrCtrl+P"},
};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_page_uri(const char* uri) {
  return uri != nullptr && starts_with(uri, std::string(kPageOrigin) + "/");
}

std::string json_string(std::string_view text) {
  std::string out;
  json::Writer w(out);
  w.string(text);
  return out;
}

}  // namespace

const AppCommand* lookup_app_command(std::string_view id) {
  for (const auto& c : kAppCommands) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::string no_display_line() {
  return "quorvane: no display to open the window on; the tests run without one: scripts/test";
}

struct DesktopShell::Impl {
  // Constant after construction.
  AppContext ctx;
  std::thread::id main_thread = std::this_thread::get_id();
  bool automation = false;
  DesktopShell* owner = nullptr;

  // Main thread only.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // A label no one sees, with the notification role: the desktop's screen
  // reader (Orca) presents a notification that appears, where it reads no
  // live region of the web view. The page's urgent messages come here.
  GtkWidget* notice = nullptr;
  AppIndicator* indicator = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> tray_items;
  bool intercept_close = false;
  bool window_gone = false;
  struct Drag {
    bool active = false;
    bool dropping = false;
    double x = 0, y = 0;
  } drag;

  // Set once at start-up, before the loop runs.
  PendingOpens pending;
  std::unique_ptr<CommandTable> table;
  // The host opens on a thread of its own while WebKit starts its processes
  // and is set here once open (main thread only); the page's commands that
  // come before wait in `held` (below), in their order.
  std::unique_ptr<Host> host;
  int exit_code = 0;
  // The page's zoom in percent (main thread only).
  int zoom_percent = kZoomDefaultPercent;

  bool on_main() const { return std::this_thread::get_id() == main_thread; }

  // Runs `f` later on the main thread, from any thread. Always through an
  // idle source: g_main_context_invoke would run it at once on a thread
  // that happens to acquire the free context.
  static void post(std::function<void()> f) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(f)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  // Runs `f` on the main thread and waits for its outcome.
  template <class R>
  R on_main_thread(std::function<R()> f) {
    if (on_main()) return f();
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto done = task->get_future();
    post([task] { (*task)(); });
    return done.get();
  }

  double scale() const { return view != nullptr ? gtk_widget_get_scale_factor(GTK_WIDGET(view)) : 1.0; }

  // ------------------------------------------------------------- window

  void show_now() {
    if (window == nullptr || window_gone) return;
    gtk_widget_show(window);
    gtk_window_deiconify(GTK_WINDOW(window));
    gtk_window_present(GTK_WINDOW(window));
  }

  WindowResult hide_now() {
    if (window != nullptr && !window_gone) gtk_widget_hide(window);
    return {};
  }

  void emit_now(std::string_view event, const std::string& payload) {
    if (view == nullptr || window_gone) return;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "event", g_variant_new_string(std::string(event).c_str()));
    g_variant_builder_add(&b, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    webkit_web_view_call_async_javascript_function(view, kReceiverBody, -1, g_variant_builder_end(&b), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

  // --------------------------------------------------------------- tray

  fs::path tray_icon_folder() const {
    return fs::path(g_get_user_runtime_dir()) / std::string(app_config::kIdentifier) / "tray";
  }

  // Writes the icon where the indicator can find it by name; "" when
  // there is no icon, and the indicator goes without an image.
  std::string tray_icon_name(fs::path& folder) const {
    if (embedded_app_icon_png().empty()) return {};
    folder = tray_icon_folder();
    platform::Files& files = platform::real_files();
    if (!files.create_private_folder(folder)) return {};
    const std::string_view png = embedded_app_icon_png();
    // Published whole, so an indicator that reads it while a second
    // window starts never finds half an icon.
    const auto written = files.write_atomic(
        folder / "quorvane-tray-icon.png",
        std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    return written ? "quorvane-tray-icon" : "";
  }

  WindowResult tray_and_hide_now() {
    if (indicator == nullptr) {
      if (const auto& missing = load_indicator_library()) {
        return unexpected(WindowError("the tray icon could not be created: " + *missing));
      }
      const std::string lang = current_ui_language();
      GtkWidget* menu = gtk_menu_new();
      std::map<std::string, GtkWidget*, std::less<>> items;
      for (const auto& [id, key] : {std::pair{kTrayOpen, "native.trayOpen"}, std::pair{kTrayQuit, "native.trayQuit"}}) {
        GtkWidget* item = gtk_menu_item_new_with_label(translate_ui_text(lang, key).c_str());
        g_object_set_data_full(G_OBJECT(item), "qv-id", g_strdup(std::string(id).c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer self) {
                           static_cast<Impl*>(self)->owner->on_tray_menu_event(
                               static_cast<const char*>(g_object_get_data(G_OBJECT(it), "qv-id")));
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        items.emplace(std::string(id), item);
      }
      gtk_widget_show_all(menu);
      fs::path folder;
      const std::string icon = tray_icon_name(folder);
      AppIndicator* ind = app_indicator_new_with_path(std::string(kTrayId).c_str(), icon.c_str(),
                                                      APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                      folder.empty() ? nullptr : folder.c_str());
      if (ind == nullptr) {
        gtk_widget_destroy(menu);
        return unexpected(WindowError("the tray icon could not be created"));
      }
      // An indicator has no tooltip; its title carries the text. Most hosts
      // report no left click, so the menu's first item shows the window.
      app_indicator_set_title(ind, translate_ui_text(lang, "native.trayTooltip").c_str());
      app_indicator_set_menu(ind, GTK_MENU(menu));
      app_indicator_set_secondary_activate_target(ind, items.at(std::string(kTrayOpen)));
      app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
      indicator = ind;
      tray_items = std::move(items);
    }
    return hide_now();
  }

  // ------------------------------------------------------------- bridge

  // Holds one reference of the reply, and of the context the message came
  // in, until the answer is given. WebKit serialises a reply value in that
  // context, its own shared one: a value from any other context (another
  // JavaScript engine instance) corrupts that engine once many answers are
  // under way. The last reference may go on a command thread, and neither
  // may be released there.
  struct PendingReply {
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() {
      auto release = [r = reply, c = js] {
        webkit_script_message_reply_unref(r);
        g_object_unref(c);
      };
      if (std::this_thread::get_id() == made_on) {
        release();
      } else {
        post(release);
      }
    }
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    std::thread::id made_on = std::this_thread::get_id();
  };

  // The frame's `detail`: an object of the refusal's named texts (or JSON
  // values), null for an absent one.
  static void set_detail(JSCContext* js, JSCValue* frame, const std::vector<ErrorDetail>& detail) {
    JSCValue* object = jsc_value_new_object(js, nullptr, nullptr);
    for (const ErrorDetail& d : detail) {
      JSCValue* value = !d.value ? jsc_value_new_null(js)
                        : d.json ? jsc_value_new_from_json(js, d.value->c_str())
                                 : jsc_value_new_string(js, d.value->c_str());
      jsc_value_object_set_property(object, d.name.c_str(), value);
      g_object_unref(value);
    }
    jsc_value_object_set_property(frame, "detail", object);
    g_object_unref(object);
  }

  // A result goes to the page as its JSON text, which the page's bridge
  // parses: WebKit carries a string as it is, where an object would reach
  // the page with its members in another order. A failure goes as the
  // object {error, kind} (kind null for the framework's own texts), with
  // `detail` where the refusal carries data, since WebKit's error reply
  // carries a text alone; the bridge rejects with it.
  static void finish(const std::shared_ptr<PendingReply>& p, const Answer& a) {
    JSCValue* v = nullptr;
    if (a.ok) {
      v = jsc_value_new_string(p->js, a.text.c_str());
    } else {
      v = jsc_value_new_object(p->js, nullptr, nullptr);
      JSCValue* text = jsc_value_new_string(p->js, a.text.c_str());
      JSCValue* kind = a.kind.empty() ? jsc_value_new_null(p->js) : jsc_value_new_string(p->js, a.kind.c_str());
      jsc_value_object_set_property(v, "error", text);
      jsc_value_object_set_property(v, "kind", kind);
      g_object_unref(text);
      g_object_unref(kind);
      if (!a.detail.empty()) set_detail(p->js, v, a.detail);
    }
    webkit_script_message_reply_return_value(p->reply, v);
    g_object_unref(v);
  }

  // A command the page sent before the host was open.
  struct HeldCall {
    std::string name;
    json::Value args;
    std::shared_ptr<PendingReply> reply;
  };
  std::vector<HeldCall> held;

  void call_host(std::string name, json::Value args, const std::shared_ptr<PendingReply>& p) {
    // The stored zoom can be read only once the data is unlocked.
    const bool unlocks = name == "unlock_pin" || name == "unlock_biometric" || name == "forgot_pin";
    host->invoke(std::move(name), std::move(args), [this, p, unlocks](Answer a) {
      const bool read_zoom = unlocks && a.ok;
      post([this, p, a = std::move(a), read_zoom] {
        finish(p, a);
        if (read_zoom) read_stored_zoom();
      });
    });
  }

  // ---------------------------------------------------------- zoom

  enum class StoreZoom { Yes, No };

  void set_zoom(int percent, StoreZoom store) {
    zoom_percent = percent;
    webkit_web_view_set_zoom_level(view, percent / 100.0);
    if (store == StoreZoom::No || !host) return;
    // A failed store keeps the zoom for this run; nothing to tell the page.
    host->invoke("set_ui_setting",
                 R"({"key":")" + std::string(kZoomSettingKey) + R"(","value":")" + zoom_setting_text(percent) + R"("})",
                 [](Answer) {});
  }

  // A locked database refuses the read; the zoom then stays until unlocked.
  void read_stored_zoom() {
    host->invoke("get_ui_setting", R"({"key":")" + std::string(kZoomSettingKey) + R"("})", [this](Answer a) {
      if (!a.ok) return;
      auto value = json::parse_value(a.text);
      if (!value || !value->is_string()) return;
      const auto percent = parse_zoom_setting(value->as_string());
      if (percent) post([this, p = *percent] { set_zoom(p, StoreZoom::No); });
    });
  }

  // Ctrl with = or +, - and 0 (main keys or keypad) zoom in, out and back,
  // before the page sees the key.
  bool zoom_key(const GdkEventKey* e) {
    const guint mods = e->state & gtk_accelerator_get_default_mod_mask();
    if ((mods & GDK_CONTROL_MASK) == 0 || (mods & (GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0) return false;
    ZoomStep step;
    switch (e->keyval) {
      case GDK_KEY_equal:
      case GDK_KEY_plus:
      case GDK_KEY_KP_Add:
        step = ZoomStep::In;
        break;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract:
        step = ZoomStep::Out;
        break;
      case GDK_KEY_0:
      case GDK_KEY_KP_0:
        step = ZoomStep::Reset;
        break;
      default:
        return false;
    }
    set_zoom(next_zoom_percent(zoom_percent, step), StoreZoom::Yes);
    return true;
  }

  // The opened host takes the held commands in the order they came; a host
  // that could not open ends the program as a failed start.
  void host_opened(Result<std::unique_ptr<Host>, HostError> opened) {
    if (!opened) {
      report_failed_start(opened.error());
      gtk_main_quit();
      return;
    }
    host = std::move(opened).value();
    read_stored_zoom();
    for (HeldCall& c : std::exchange(held, {})) call_host(std::move(c.name), std::move(c.args), c.reply);
    if (painted) host->warm_engine();
  }

  void report_failed_start(const HostError& error) {
    if (error.refusal) {
      std::fprintf(stderr, "quorvane: %s\n", error.text().c_str());
    } else {
      std::fprintf(stderr, "Failed to setup app: %s\n", error.text().c_str());
    }
    exit_code = 1;
  }

  // The page has shown its first frame: the typesetting helper starts now,
  // in the background, so that its start does not compete with the page's
  // and the first issue or preview finds it warm.
  bool painted = false;
  void page_painted() {
    if (painted) return;
    painted = true;
    if (host) host->warm_engine();
  }

  // Every path below answers `p` exactly once, on the main thread (a call
  // held for a host that never opens is never answered: the program ends).
  void on_message(JSCValue* value, const std::shared_ptr<PendingReply>& p) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!is_page_uri(uri)) return finish(p, Answer::error("refused: a message from another origin"));
    char* text = jsc_value_to_json(value, 0);
    if (text == nullptr) return finish(p, Answer::error("bad bridge message: not a JSON value"));
    const std::string json_text(text);
    g_free(text);
    if (json_text.size() > kMaxBridgeMessageBytes) return finish(p, Answer::error("bad bridge message: over 64 MiB"));
    auto parsed = json::parse_value(json_text);
    if (!parsed || !parsed->is_object()) return finish(p, Answer::error("bad bridge message: not an object"));
    const json::Value* cmd = parsed->find("cmd");
    if (cmd == nullptr || !cmd->is_string()) return finish(p, Answer::error("bad bridge message: no \"cmd\" text"));
    const json::Value* args = parsed->find("args");
    json::Value arg_value = args != nullptr ? *args : json::Value(json::Value::Object{});
    if (!arg_value.is_object()) return finish(p, Answer::error("bad bridge message: \"args\" is not an object"));
    const std::string name = cmd->as_string();
    if (starts_with(name, kBuiltinPrefix)) return builtin(name, arg_value, p);
    if (!host) {
      held.push_back(HeldCall{.name = name, .args = std::move(arg_value), .reply = p});
      return;
    }
    call_host(name, std::move(arg_value), p);
  }

  void builtin(const std::string& name, const json::Value& args, const std::shared_ptr<PendingReply>& p) {
    if (!ctx.grant.allows(name)) return finish(p, Answer::error("refused: the page may not use " + name));
    if (name == "builtin:window.intercept_close") {
      const json::Value* on = args.find("on");
      intercept_close = on == nullptr || !on->is_bool() || on->as_bool();
      return finish(p, Answer::result("null"));
    }
    if (name == "builtin:window.announce") {
      const json::Value* text = args.find("text");
      if (text == nullptr || !text->is_string()) return finish(p, Answer::error("bad builtin:window.announce: no \"text\""));
      announce_now(text->as_string());
      return finish(p, Answer::result("null"));
    }
    if (name == "builtin:window.destroy") {
      finish(p, Answer::result("null"));
      // Not inside the message's own signal: the view goes with the window.
      g_idle_add(+[](gpointer self) -> gboolean {
        auto* me = static_cast<Impl*>(self);
        if (me->window != nullptr && !me->window_gone) gtk_widget_destroy(me->window);
        return G_SOURCE_REMOVE;
      }, this);
      return;
    }
    file_dialog(name == "builtin:dialog.save", args, p);
  }

  // Hidden and shown again, so that each message appears anew, also one
  // that repeats the last.
  void announce_now(const std::string& text) {
    if (notice == nullptr || window_gone) return;
    gtk_widget_hide(notice);
    gtk_label_set_text(GTK_LABEL(notice), text.c_str());
    gtk_widget_show(notice);
  }

  // ------------------------------------------------------------ dialogs

  void file_dialog(bool save, const json::Value& args, const std::shared_ptr<PendingReply>& p) {
    const json::Value* multiple = args.find("multiple");
    const bool many = !save && multiple != nullptr && multiple->is_bool() && multiple->as_bool();
    const json::Value* title = args.find("title");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title != nullptr && title->is_string() ? title->as_string().c_str() : nullptr, GTK_WINDOW(window),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(fc, many);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (const json::Value* filters = args.find("filters"); filters != nullptr && filters->is_array()) {
      for (const auto& f : filters->items()) {
        const json::Value* fname = f.find("name");
        const json::Value* exts = f.find("extensions");
        if (exts == nullptr || !exts->is_array()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        if (fname != nullptr && fname->is_string()) gtk_file_filter_set_name(filter, fname->as_string().c_str());
        for (const auto& e : exts->items()) {
          if (!e.is_string()) continue;
          // Linux names are case-sensitive; "Report.PDF" is a PDF too.
          gtk_file_filter_add_pattern(filter, ("*." + e.as_string()).c_str());
          gchar* upper = g_ascii_strup(e.as_string().c_str(), -1);
          gtk_file_filter_add_pattern(filter, (std::string("*.") + upper).c_str());
          g_free(upper);
        }
        gtk_file_chooser_add_filter(fc, filter);
      }
    }
    if (const json::Value* name = args.find("defaultPath"); save && name != nullptr && name->is_string()) {
      // A bare name is proposed in the user's Documents folder, not in the
      // folder the program happened to start in; a path opens its folder.
      const fs::path proposed(name->as_string());
      fs::path folder = proposed.parent_path();
      if (!proposed.has_parent_path()) folder = platform::user_documents_folder().value_or(fs::path());
      if (!folder.empty()) {
        const auto found = platform::real_files().stat(folder);
        if (found && *found && (*found)->kind == platform::FileKind::Directory) {
          gtk_file_chooser_set_current_folder(fc, folder.c_str());
        }
      }
      gtk_file_chooser_set_current_name(fc, proposed.filename().c_str());
    }
    struct Ctx {
      std::shared_ptr<PendingReply> p;
      bool many;
    };
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
          auto* c = static_cast<Ctx*>(data);
          std::string out;
          json::Writer w(out);
          if (response != GTK_RESPONSE_ACCEPT) {
            w.null();
          } else {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
            if (c->many) w.begin_array();
            for (GSList* it = files; it != nullptr; it = it->next) {
              w.string(lossy_text(static_cast<const char*>(it->data)));
              if (!c->many) break;
            }
            if (c->many) w.end_array();
            if (files == nullptr && !c->many) w.null();
            g_slist_free_full(files, g_free);
          }
          finish(c->p, Answer::result(out));
          g_object_unref(d);
        }),
        new Ctx{p, many}, [](gpointer data, GClosure*) { delete static_cast<Ctx*>(data); }, GConnectFlags{});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  // The page's alert and confirm as GTK message boxes.
  bool script_dialog(WebKitScriptDialog* dialog) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return false;
    GtkWidget* box = gtk_message_dialog_new(
        GTK_WINDOW(window), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), ctx.config.product_name.c_str());
    g_signal_connect_data(
        box, "response", G_CALLBACK(+[](GtkDialog* b, gint response, gpointer d) {
          auto* sd = static_cast<WebKitScriptDialog*>(d);
          if (webkit_script_dialog_get_dialog_type(sd) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
            webkit_script_dialog_confirm_set_confirmed(sd, response == GTK_RESPONSE_OK);
          }
          webkit_script_dialog_close(sd);
          gtk_widget_destroy(GTK_WIDGET(b));
        }),
        webkit_script_dialog_ref(dialog), [](gpointer d, GClosure*) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(d)); },
        GConnectFlags{});
    gtk_widget_show(box);
    return true;
  }

  // --------------------------------------------------------------- drops

  static std::vector<std::string> dropped_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** u = uris; u != nullptr && *u != nullptr; ++u) {
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(lossy_text(file));
        g_free(file);
      }
    }
    g_strfreev(uris);
    return paths;
  }

  std::string drag_payload(std::string_view type, const std::vector<std::string>* paths, bool position) const {
    std::string out;
    json::Writer w(out);
    w.begin_object();
    w.key("type");
    w.string(type);
    if (paths != nullptr) {
      w.key("paths");
      w.begin_array();
      for (const auto& p : *paths) w.string(p);
      w.end_array();
    }
    if (position) {
      w.key("position");
      w.begin_object();
      w.key("x");
      w.float64(drag.x * scale());
      w.key("y");
      w.float64(drag.y * scale());
      w.end_object();
    }
    w.end_object();
    return out;
  }

  void connect_drops() {
    GtkWidget* v = GTK_WIDGET(view);
    g_signal_connect(v, "drag-motion", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint x, gint y, guint t, gpointer s) -> gboolean {
      auto* self = static_cast<Impl*>(s);
      if (gtk_drag_get_source_widget(c) != nullptr) return FALSE;  // a drag inside the page is the page's
      self->drag.x = x;
      self->drag.y = y;
      if (!self->drag.active) {
        self->drag.active = true;
        gtk_drag_get_data(w, c, gdk_atom_intern_static_string("text/uri-list"), t);
      } else {
        self->emit_now(kDragDropEvent, self->drag_payload("over", nullptr, true));
      }
      gdk_drag_status(c, GDK_ACTION_COPY, t);
      return TRUE;
    }), this);
    g_signal_connect(v, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, guint, gpointer s) {
      auto* self = static_cast<Impl*>(s);
      if (gtk_drag_get_source_widget(c) != nullptr || !self->drag.active) return;
      g_signal_stop_emission_by_name(w, "drag-leave");
      // GTK sends a leave before every drop; only a leave without a drop
      // reaches the page.
      g_idle_add(+[](gpointer s2) -> gboolean {
        auto* me = static_cast<Impl*>(s2);
        if (me->drag.active && !me->drag.dropping) {
          me->drag.active = false;
          me->emit_now(kDragDropEvent, me->drag_payload("leave", nullptr, false));
        }
        return G_SOURCE_REMOVE;
      }, self);
    }), this);
    g_signal_connect(v, "drag-drop", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint x, gint y, guint t, gpointer s) -> gboolean {
      auto* self = static_cast<Impl*>(s);
      if (gtk_drag_get_source_widget(c) != nullptr) return FALSE;
      self->drag.dropping = true;
      self->drag.x = x;
      self->drag.y = y;
      gtk_drag_get_data(w, c, gdk_atom_intern_static_string("text/uri-list"), t);
      return TRUE;
    }), this);
    g_signal_connect(v, "drag-data-received", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint, gint, GtkSelectionData* data, guint, guint t, gpointer s) {
      auto* self = static_cast<Impl*>(s);
      if (gtk_drag_get_source_widget(c) != nullptr || !self->drag.active) return;
      g_signal_stop_emission_by_name(w, "drag-data-received");
      const std::vector<std::string> paths = dropped_paths(data);
      if (self->drag.dropping) {
        self->emit_now(kDragDropEvent, self->drag_payload("drop", &paths, true));
        gtk_drag_finish(c, TRUE, FALSE, t);
        self->drag = {};
      } else {
        self->emit_now(kDragDropEvent, self->drag_payload("enter", &paths, true));
      }
    }), this);
  }

  // ---------------------------------------------------------- construction

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<Impl*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedAsset> asset;
    if (is_page_uri(uri) && self->ctx.assets) asset = self->ctx.assets(webkit_uri_scheme_request_get_path(request));
    if (!asset) {
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, e);
      g_error_free(e);
      return;
    }
    auto* held = new std::string(std::move(asset->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
    if (asset->csp) soup_message_headers_append(headers, "Content-Security-Policy", asset->csp->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  void build_window() {
    WebKitWebContext* web = make_web_context();
    WebKitUserContentManager* content = make_content_manager();
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                        "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    g_object_unref(web);
    set_up_view();
    make_top_window();
    webkit_web_view_load_uri(view, (std::string(kPageOrigin) + "/" + ctx.config.window.url).c_str());
    gtk_widget_show_all(window);
  }

  // The page's context: its scheme served from the assets, and the
  // automation a test drives it by when asked for.
  WebKitWebContext* make_web_context() {
    // The page keeps nothing in web storage (its settings live in the
    // database), so the view leaves no files of its own behind.
    WebKitWebContext* web = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(web, std::string(kPageScheme).c_str(), &Impl::on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());
    if (automation) {
      webkit_web_context_set_automation_allowed(web, TRUE);
      g_signal_connect(web, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer s) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "Quorvane");
        webkit_application_info_set_version(info, 1, 0, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer s2) -> WebKitWebView* {
          return static_cast<Impl*>(s2)->view;
        }), s);
      }), this);
    }
    return web;
  }

  // The channel the page's messages come in by, each answered once.
  WebKitUserContentManager* make_content_manager() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, std::string(kMessageHandler).c_str(), nullptr);
    g_signal_connect(content, "script-message-with-reply-received::quorvane",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer s) -> gboolean {
                       auto* self = static_cast<Impl*>(s);
                       auto p = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
                       self->on_message(value, p);
                       return TRUE;
                     }),
                     this);
    return content;
  }

  // The view's settings and signals: no window the page opens, no
  // navigation away from it, its keys, dialogs and drops, and its first
  // paint.
  void set_up_view() {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    if (automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    g_signal_connect(view, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer s) -> gboolean {
      return static_cast<Impl*>(s)->zoom_key(e) ? TRUE : FALSE;
    }), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer) -> gboolean {
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(d);
        return TRUE;
      }
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* a = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
        if (!is_page_uri(webkit_uri_request_get_uri(webkit_navigation_action_get_request(a)))) {
          webkit_policy_decision_ignore(d);
          return TRUE;
        }
      }
      return FALSE;
    }), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }), nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* d, gpointer s) -> gboolean {
      return static_cast<Impl*>(s)->script_dialog(d) ? TRUE : FALSE;
    }), this);
    if (ctx.config.window.drag_drop_enabled) connect_drops();
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer s) {
      if (e != WEBKIT_LOAD_FINISHED || static_cast<Impl*>(s)->painted) return;
      // Two animation frames: the second begins once the first is drawn.
      webkit_web_view_call_async_javascript_function(
          v, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;", -1,
          nullptr, nullptr, nullptr, nullptr,
          +[](GObject* view, GAsyncResult* result, gpointer self) {
            // Whatever the page answers (a page that failed to load paints
            // nothing), the helper is wanted all the same.
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            if (value != nullptr) g_object_unref(value);
            static_cast<Impl*>(self)->page_painted();
          },
          s);
    }), this);
  }

  // The top-level window holding the view, with the notice over it.
  void make_top_window() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), ctx.config.window.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(ctx.config.window.width),
                                static_cast<int>(ctx.config.window.height));
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(ctx.config.window.min_width);
    hints.min_height = static_cast<int>(ctx.config.window.min_height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (ctx.default_icon) {
      const RgbaImage& icon = *ctx.default_icon;
      GdkPixbuf* pix = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                icon.width * 4, nullptr, nullptr);
      gtk_window_set_icon(GTK_WINDOW(window), pix);
      gtk_window_set_default_icon(pix);
      g_object_unref(pix);
    }
    // The notice lies over the page, drawn transparent and letting every
    // click through to the page.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    notice = gtk_label_new("");
    gtk_widget_set_no_show_all(notice, TRUE);
    gtk_widget_set_opacity(notice, 0);
    gtk_widget_set_halign(notice, GTK_ALIGN_START);
    gtk_widget_set_valign(notice, GTK_ALIGN_START);
    atk_object_set_role(gtk_widget_get_accessible(notice), ATK_ROLE_NOTIFICATION);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), notice);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), notice, TRUE);
    gtk_container_add(GTK_CONTAINER(window), overlay);
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer s) -> gboolean {
      auto* self = static_cast<Impl*>(s);
      if (!self->intercept_close) return FALSE;
      self->emit_now(kCloseRequestedEvent, "null");
      return TRUE;
    }), this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer s) {
      static_cast<Impl*>(s)->window_gone = true;
      gtk_main_quit();
    }), this);
  }
};

DesktopShell::DesktopShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }
DesktopShell::~DesktopShell() = default;

void DesktopShell::show_main_window() {
  Impl* i = impl_.get();
  if (i->on_main()) return i->show_now();
  Impl::post([i] { i->show_now(); });
}

WindowResult DesktopShell::hide_main_window_now() {
  Impl* i = impl_.get();
  return i->on_main_thread<WindowResult>([i] { return i->hide_now(); });
}

WindowResult DesktopShell::create_tray_and_hide() {
  Impl* i = impl_.get();
  return i->on_main_thread<WindowResult>([i] { return i->tray_and_hide_now(); });
}

bool DesktopShell::emit(std::string_view event, std::string payload_json) {
  Impl* i = impl_.get();
  if (i->on_main()) {
    i->emit_now(event, payload_json);
  } else {
    Impl::post([i, e = std::string(event), p = std::move(payload_json)] { i->emit_now(e, p); });
  }
  return true;
}

void DesktopShell::quit() { gtk_main_quit(); }

void DesktopShell::request_close() {
  if (impl_->window != nullptr && !impl_->window_gone) gtk_window_close(GTK_WINDOW(impl_->window));
}

void DesktopShell::run_in_page(const std::string& body, std::function<void(Result<std::string, WindowError>)> done) {
  using Done = std::function<void(Result<std::string, WindowError>)>;
  webkit_web_view_call_async_javascript_function(
      impl_->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> cb(static_cast<Done*>(data));
        GError* e = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &e);
        if (v == nullptr) {
          std::string why = e != nullptr ? e->message : "no value";
          g_clear_error(&e);
          (*cb)(unexpected(WindowError(std::move(why))));
          return;
        }
        char* json = jsc_value_to_json(v, 0);
        std::string text = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(v);
        (*cb)(std::move(text));
      },
      new Done(std::move(done)));
}

void DesktopShell::on_tray_menu_event(std::string_view id) {
  if (id == kTrayOpen) {
    show_main_window();
  } else if (id == kTrayQuit) {
    quit();
  }
}

void DesktopShell::on_app_menu_event(std::string_view id) {
  if (lookup_app_command(id) == nullptr) return;
  show_main_window();
  (void)emit(kAppCommandEvent, json_string(id));
}

WindowResult DesktopShell::activate_tray_item(std::string_view id) {
  const auto it = impl_->tray_items.find(id);
  if (impl_->indicator == nullptr) return unexpected(WindowError("no tray icon"));
  if (it == impl_->tray_items.end()) return unexpected(WindowError("no tray item " + std::string(id)));
  gtk_menu_item_activate(GTK_MENU_ITEM(it->second));
  return {};
}

void DesktopShell::deliver_drop(const std::vector<std::string>& paths, double x, double y) {
  impl_->drag.x = x;
  impl_->drag.y = y;
  impl_->emit_now(kDragDropEvent, impl_->drag_payload("drop", &paths, true));
  impl_->drag = {};
}

bool DesktopShell::window_visible() const {
  return impl_->window != nullptr && !impl_->window_gone && gtk_widget_get_visible(impl_->window);
}

bool DesktopShell::has_tray() const { return impl_->indicator != nullptr; }

WindowResult DesktopShell::press_key(const std::string& key_name, bool ctrl) {
  const guint keyval = gdk_keyval_from_name(key_name.c_str());
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(impl_->view));
  if (keyval == GDK_KEY_VoidSymbol || target == nullptr) {
    return unexpected(WindowError("no key " + key_name + " for the view"));
  }
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(target));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.state = ctrl ? GDK_CONTROL_MASK : 0;
  e->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(target)), keyval, &keys, &n) && n > 0) {
    e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
  if (seat != nullptr) gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
  gtk_main_do_event(e);
  gdk_event_free(e);
  return {};
}

WindowResult DesktopShell::save_screenshot(const std::string& path) const {
  if (!window_visible()) return unexpected(WindowError("the window is not shown"));
  GdkWindow* w = gtk_widget_get_window(impl_->window);
  GdkPixbuf* pix = gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
  if (pix == nullptr) return unexpected(WindowError("the window could not be read"));
  GError* e = nullptr;
  const bool ok = gdk_pixbuf_save(pix, path.c_str(), "png", &e, nullptr);
  g_object_unref(pix);
  if (!ok) {
    std::string why = e->message;
    g_error_free(e);
    return unexpected(WindowError(std::move(why)));
  }
  return {};
}

// ------------------------------------------------------------------ start-up

namespace {

fs::path data_folder() { return fs::path(g_get_user_data_dir()) / std::string(app_config::kIdentifier); }

// Calls `f` each time the page in `view` has loaded, for as long as the
// view lives.
void call_on_page_loaded(DesktopShell& shell, WebKitWebView* view, std::function<void(DesktopShell&)> f) {
  struct Loaded {
    DesktopShell* shell;
    std::function<void(DesktopShell&)> f;
  };
  g_signal_connect_data(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
    auto* l = static_cast<Loaded*>(d);
    if (e == WEBKIT_LOAD_FINISHED) l->f(*l->shell);
  }), new Loaded{&shell, std::move(f)}, [](gpointer d, GClosure*) { delete static_cast<Loaded*>(d); },
                        GConnectFlags{});
}

// The locks a start holds for as long as it runs: the instance lock (a
// start without it still runs, said on standard error) and the data
// folder's own lock, which still keeps a second process off the database
// when the runtime folder is unusable or its instance does not answer.
// Without the data folder's lock the start ends here, with `exit_code`.
struct StartLocks {
  Result<std::unique_ptr<SingleInstance>, InstanceError> instance;
  std::optional<DataFolderLock> data_lock;
  int exit_code = 0;
};

// One instance per user, settled before the display is opened: a launch
// handed to the running instance ends with 0, one it refused with 1.
StartLocks take_start_locks(const std::vector<std::string>& args) {
  const LaunchMessage launch{args, fs::current_path().string()};
  SingleInstance::Role role = SingleInstance::Role::Primary;
  StartLocks locks{
      .instance = SingleInstance::acquire(SingleInstance::default_folder(data_folder()), launch, role),
      .data_lock = std::nullopt,
      .exit_code = 0};
  if (locks.instance && role == SingleInstance::Role::Forwarded) return locks;
  if (role == SingleInstance::Role::NotTaken) {
    std::fprintf(stderr, "quorvane: %s\n", locks.instance.error().text().c_str());
    locks.exit_code = 1;
    return locks;
  }
  auto data_lock = DataFolderLock::take(data_folder());
  if (!data_lock) {
    std::fprintf(stderr, "quorvane: %s\n", data_lock.error().text.c_str());
    locks.exit_code = 1;
    return locks;
  }
  locks.data_lock.emplace(std::move(*data_lock));
  if (!locks.instance) {
    std::fprintf(stderr, "quorvane: starting without the single-instance check: %s\n",
                 locks.instance.error().text().c_str());
  }
  return locks;
}

// The session's end (logout, shutdown, a plain kill) quits as Quit does,
// so that the books are closed. Each signal is handled on the loop, not
// in the handler; from the first on, the process ends only through the
// loop's end. The sources, to remove once the loop has ended.
std::vector<guint> quit_on_session_end(DesktopShell& shell) {
  std::vector<guint> signal_sources;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    signal_sources.push_back(g_unix_signal_add(signal, +[](gpointer s) -> gboolean {
      static_cast<DesktopShell*>(s)->quit();
      return G_SOURCE_CONTINUE;
    }, &shell));
  }
  return signal_sources;
}

// What the opening thread made, until the loop takes it; a quit that
// comes before takes it once the loop has ended, to close it all the same.
using OpenedHost = std::optional<Result<std::unique_ptr<Host>, HostError>>;

// setup_app: the data folder, the database, the lock, the language, the
// state and what a crash left to do (all in Host::open, before any command
// reaches it; the files it left to put in place are put there after, while
// the window answers), on a thread of its own while the window is made and
// WebKit starts.
std::thread open_host_on_own_thread(DesktopShell::Impl& i, const fs::path& docs,
                                    platform::Opener* opener, std::shared_ptr<OpenedHost> opened) {
  return std::thread([&i, docs, opener, opened] {
    opened->emplace(Host::open(HostOptions{.data_dir = data_folder(),
                                           .docs_root = docs,
                                           .opener = opener,
                                           .commands = i.table.get(),
                                           .emit = [owner = i.owner](std::string_view event, std::string payload) {
                                             (void)owner->emit(event, std::move(payload));
                                           }}));
    DesktopShell::Impl::post([&i, opened] {
      if (*opened) i.host_opened(std::move(**opened));
      opened->reset();
    });
  });
}

// Once the loop has ended: the host the loop never took, or why it did
// not open.
void take_unclaimed_host(std::thread& opening, DesktopShell::Impl& i, OpenedHost& opened) {
  opening.join();
  if (!opened) return;
  if (*opened) {
    i.host = std::move(*opened).value();
  } else {
    i.report_failed_start((*opened).error());
  }
  opened.reset();
}

}  // namespace

AssetProvider page_asset_provider();

int run_app(const std::vector<std::string>& args, const ShellOptions& options) {
  const StartLocks locks = take_start_locks(args);
  if (!locks.data_lock) return locks.exit_code;

  auto ctx = build_app_context_on_own_thread(page_asset_provider());
  if (!ctx) {
    std::fprintf(stderr, "quorvane: fatal: the context thread could not be made\n");
    return 101;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "%s\n", no_display_line().c_str());
    return 1;
  }

  auto impl = std::make_unique<DesktopShell::Impl>();
  impl->ctx = std::move(*ctx);
  impl->automation = options.automation_allowed;
  DesktopShell shell(std::move(impl));
  DesktopShell::Impl& i = *shell.impl_;
  i.table = std::make_unique<CommandTable>(program_command_specs(shell, i.pending));

  // The host opens while the window is made; then the files this start was
  // asked to open.
  const fs::path docs = platform::user_documents_folder().value_or(fs::path(g_get_home_dir()) / "Documents");
  auto opened = std::make_shared<OpenedHost>();
  const std::vector<guint> signal_sources = quit_on_session_end(shell);
  std::thread opening = open_host_on_own_thread(i, docs, options.opener, opened);
  i.build_window();
  if (i.window == nullptr || i.view == nullptr) {
    take_unclaimed_host(opening, i, *opened);
    if (i.host) i.host->close_books();
    std::fprintf(stderr, "error while building Quorvane: the window could not be made\n");
    return 1;
  }
  route_opened_files(shell, i.pending, collect_opened_files(args, std::cerr));

  const auto& instance = locks.instance;
  if (instance && *instance) {
    (*instance)->listen([&shell, &i](LaunchMessage m) { on_second_instance(shell, i.pending, m.args, m.cwd, std::cerr); });
  }
  if (options.on_page_loaded) call_on_page_loaded(shell, i.view, options.on_page_loaded);
  if (options.on_started) options.on_started(shell);
  gtk_main();
  // A second signal now ends the process at once, as it would have before.
  for (const guint source : signal_sources) g_source_remove(source);
  take_unclaimed_host(opening, i, *opened);
  // The books are closed, so that the main file alone holds everything; a
  // command still running past the wait is cut off with the process.
  if (i.host) i.host->close_books();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(i.exit_code);
}

}  // namespace quorvane

// The start-up benchmark's baseline: a bare GTK window with a WebKit view
// that loads the same page skeleton from a scheme of its own and ends as
// soon as the page has loaded and painted. No instance check, no database,
// no bridge. It prints "loaded {ms}" (wall-clock milliseconds since the
// epoch) when the load finishes and "painted {ms}" once the page answers
// that a frame was painted after it, the points at which the window test
// executable prints the same for the start-up benchmark, so a caller can
// time it without the process's exit. With --marks it then prints
// "page {json}", the page's time origin and marks, so that a caller can
// split the bare start the way it splits the program's (asking the page for
// them delays the exit a little).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

bool marks = false;

double now_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// Prints the page's time origin and marks, then ends.
void print_marks_and_quit(WebKitWebView* view) {
  webkit_web_view_call_async_javascript_function(
      view,
      "const marks = {};"
      "for (const m of performance.getEntriesByType('mark')) marks[m.name] = m.startTime;"
      "return { origin: performance.timeOrigin, marks };",
      -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        char* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
        std::printf("page %s\n", json != nullptr ? json : "null");
        std::fflush(stdout);
        g_free(json);
        if (value != nullptr) g_object_unref(value);
        gtk_main_quit();
      },
      nullptr);
}

}  // namespace

#include "shell/page_assets.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* web = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(
      web, "bare",
      +[](WebKitURISchemeRequest* request, gpointer) {
        auto served = quorvane::serve_page_asset(quorvane::embedded_page_assets(),
                                                 webkit_uri_scheme_request_get_path(request), std::nullopt);
        if (!served) {
          GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
          webkit_uri_scheme_request_finish_error(request, e);
          g_error_free(e);
          return;
        }
        auto* held = new std::string(std::move(served->bytes));
        GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                                   [](gpointer p) { delete static_cast<std::string*>(p); }, held);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                         std::string(served->content_type).c_str());
        g_object_unref(stream);
        g_bytes_unref(bytes);
      },
      nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web), "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(web), "bare");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, nullptr));
  marks = argc > 1 && std::string(argv[1]) == "--marks";
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
    if (e != WEBKIT_LOAD_FINISHED) return;
    std::printf("loaded %.3f\n", now_ms());
    std::fflush(stdout);
    // A callback of the next frame runs before it is painted; a task queued
    // from there runs after.
    webkit_web_view_call_async_javascript_function(
        v, "await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));", -1, nullptr,
        nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer) {
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (value != nullptr) g_object_unref(value);
          std::printf("painted %.3f\n", now_ms());
          std::fflush(stdout);
          if (marks) {
            print_marks_and_quit(WEBKIT_WEB_VIEW(source));
          } else {
            gtk_main_quit();
          }
        },
        nullptr);
  }), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

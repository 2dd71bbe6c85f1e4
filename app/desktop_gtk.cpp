/*
 * Lets effects on worker threads use GTK, whose calls belong on the main thread. `ask` posts a
 * dialog to the main loop and waits on a future that the dialog's response handler fills; `launch`
 * runs its call there and waits for the result. Both block their caller, so they must be called
 * from a worker: on the main thread they would wait for work that only that thread can run.
 */
#include "app/desktop_gtk.hpp"

#include <future>

#include <gtk/gtk.h>

#include "app/main_loop.hpp"

namespace vandorelle {
namespace {

using Paths = std::vector<std::string>;

// Shows a native dialog (titled by the desktop when `title` is empty) on the main loop and blocks the calling worker until
// it is answered; cancelling gives no paths.
Paths ask(GtkFileChooserAction action, const std::string& title, const std::string& suggested_name) {
  // Shared because the posted closure ends as soon as the dialog is shown, while the answer comes
  // later; the signal handler's own copy keeps the promise alive until then.
  auto answer = std::make_shared<std::promise<Paths>>();
  auto future = answer->get_future();
  post_to_main_loop([action, title, suggested_name, answer] {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), nullptr, action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // Only opening allows several files; a save dialog gives one path at most, which is why
    // `choose_save_path` takes the front one.
    if (action == GTK_FILE_CHOOSER_ACTION_OPEN) gtk_file_chooser_set_select_multiple(chooser, TRUE);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    }
    // Each response other than accept leaves `paths` empty, but the promise is still set, or the
    // worker would wait forever. The unref drops the reference that creating the dialog gave us;
    // the handler's copy of the promise is deleted along with the signal closure.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
          Paths paths;
          if (response == GTK_RESPONSE_ACCEPT) {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
            for (GSList* f = files; f != nullptr; f = f->next) paths.emplace_back(static_cast<char*>(f->data));
            // The caller owns both the list and the strings in it, which were copied above.
            g_slist_free_full(files, g_free);
          }
          (*static_cast<std::shared_ptr<std::promise<Paths>>*>(data))->set_value(std::move(paths));
          g_object_unref(d);
        }),
        new std::shared_ptr<std::promise<Paths>>(answer),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<std::promise<Paths>>*>(data); },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return future.get();
}

std::expected<void, std::string> launch(const std::string& uri) {
  // Starts out as success, so the closure writes to it only on failure. Capturing by reference
  // works because `run_on_main_loop` returns only after the closure has run.
  std::expected<void, std::string> result;
  run_on_main_loop([&] {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
      result = std::unexpected(error != nullptr ? std::string(error->message) : std::string("could not open"));
      if (error != nullptr) g_error_free(error);
    }
  });
  return result;
}

// A local path becomes a file URI; anything with a scheme is passed as is.
std::string as_uri(const std::string& target) {
  if (!g_path_is_absolute(target.c_str())) return target;
  char* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  std::string text = uri != nullptr ? uri : target;
  g_free(uri);
  return text;
}

class GtkDesktop final : public app_logic::effect::Desktop {
 public:
  std::vector<std::string> pick_files() override { return ask(GTK_FILE_CHOOSER_ACTION_OPEN, {}, {}); }
  std::optional<std::string> choose_save_path(const std::string& title, const std::string& suggested_name) override {
    Paths paths = ask(GTK_FILE_CHOOSER_ACTION_SAVE, title, suggested_name);
    // No paths means the dialog was cancelled or dismissed.
    if (paths.empty()) return std::nullopt;
    return paths.front();
  }
  std::expected<void, std::string> open_file(const std::string& path) override { return launch(as_uri(path)); }
  std::expected<void, std::string> open_in_browser(const std::string& target) override {
    return launch(as_uri(target));
  }
};

}  // namespace

std::shared_ptr<app_logic::effect::Desktop> make_gtk_desktop() { return std::make_shared<GtkDesktop>(); }

}  // namespace vandorelle

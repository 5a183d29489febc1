/*
 * Adds the file, folder and message dialog operations. Each one reads its arguments from the page
 * call, builds a modal GTK dialog and moves the call into a heap PendingDialog tied to the
 * dialog's response signal. It then shows the dialog and returns at once. The answer comes later
 * from the response handler, which answers the call and frees both the record and the dialog.
 */
#include "desktop/gtk/file_dialogs.h"

#include <gtk/gtk.h>

#include "desktop/gtk/callback_guard.h"
#include "desktop/gtk/gtk_desktop_window.h"
#include "desktop/standard_operations.h"
#include "platform/base/unicode.h"

namespace talvo::desktop {
namespace {

struct PendingDialog {
  PageCall call;
  bool multiple = false;
};

// Null when the calling window is gone or not a GTK desktop window; the dialog is then shown
// without a parent.
GtkWindow* parent_of(const PageCall& call) {
  auto* window = dynamic_cast<GtkDesktopWindow*>(call.window().get());
  return window != nullptr ? window->gtk_window() : nullptr;
}

// Paths from the chooser are in the file system's encoding, so invalid UTF-8 is replaced to keep
// the answer valid JSON.
std::string path_text(const char* path) {
  return platform::replace_invalid_utf8(path);
}

// Anything malformed is skipped rather than refused: a non-array list, a filter without an
// `extensions` array, a non-string name or extension. Each extension becomes a glob, so "png"
// gives "*.png".
void add_filters(GtkFileChooser* chooser, const Json& filters) {
  if (!filters.is_array()) return;
  for (const Json& filter : filters) {
    if (!filter.is_object() || !filter.contains("extensions") ||
        !filter.at("extensions").is_array()) {
      continue;
    }
    GtkFileFilter* file_filter = gtk_file_filter_new();
    const Json name = filter.value("name", Json(""));
    if (name.is_string()) gtk_file_filter_set_name(file_filter, name.get<std::string>().c_str());
    for (const Json& extension : filter.at("extensions")) {
      if (extension.is_string()) {
        gtk_file_filter_add_pattern(file_filter, ("*." + extension.get<std::string>()).c_str());
      }
    }
    // The chooser takes ownership of the filter.
    gtk_file_chooser_add_filter(chooser, file_filter);
  }
}

// Single mode answers null when nothing is selected; multiple mode always answers a list, possibly
// empty, and frees every string GTK returned.
Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    char* path = gtk_file_chooser_get_filename(chooser);
    Json chosen = path != nullptr ? Json(path_text(path)) : Json(nullptr);
    g_free(path);
    return chosen;
  }
  Json list = Json::array();
  GSList* paths = gtk_file_chooser_get_filenames(chooser);
  for (GSList* entry = paths; entry != nullptr; entry = entry->next) {
    list.push_back(path_text(static_cast<const char*>(entry->data)));
  }
  g_slist_free_full(paths, g_free);
  return list;
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  guarded_callback(
      [&] {
        // Every response except accept, including closing the dialog, answers null.
        const Json chosen = response == GTK_RESPONSE_ACCEPT
                                ? chosen_paths(GTK_FILE_CHOOSER(dialog), pending->multiple)
                                : Json(nullptr);
        pending->call.succeed(to_compact_json(chosen));
      },
      "file dialog");
  delete pending;  // a call left unanswered answers as dropped
  // Drops the reference made by gtk_file_chooser_native_new; a native dialog is not a widget, so
  // it is unreffed rather than destroyed.
  g_object_unref(dialog);
}

void run_chooser(PageCall call, GtkFileChooserAction action) {
  // All arguments and the parent are read before the call is moved into the pending record.
  const std::string title = text_argument(call, "title").value_or("");
  // `multiple` only counts when opening files; folder selection and saving always pick one path.
  const bool multiple = action == GTK_FILE_CHOOSER_ACTION_OPEN && flag_argument(call, "multiple");
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent_of(call), action, saving ? "_Enregistrer" : "_Ouvrir", "_Annuler");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // A folder in defaultPath becomes the starting folder. Otherwise, when saving, the whole text is
  // the suggested name; when opening, that file is preselected.
  if (const auto start = text_argument(call, "defaultPath")) {
    if (g_file_test(start->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start->c_str());
    } else if (saving) {
      gtk_file_chooser_set_current_name(chooser, start->c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start->c_str());
    }
  }
  add_filters(chooser, value_argument(call, "filters"));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new PendingDialog{std::move(call), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  // A missing or unknown kind falls back to an information dialog.
  return GTK_MESSAGE_INFO;
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  guarded_callback([&] { pending->call.succeed("null"); }, "message dialog");
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void run_message(PageCall call) {
  const std::string title = text_argument(call, "title").value_or("");
  const std::string text = text_argument(call, "message").value_or("");
  // The text goes through "%s", so a '%' in the message is shown as it is.
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(call), GTK_DIALOG_MODAL,
                                             message_type(text_argument(call, "kind").value_or("")),
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* pending = new PendingDialog{std::move(call), false};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
  gtk_widget_show(dialog);
}

}  // namespace

void add_dialog_operations(OperationTable& table) {
  table["dialog:open"] = [](PageCall call) {
    // `directory` switches "dialog:open" to folder selection.
    const bool folders = flag_argument(call, "directory");
    run_chooser(std::move(call),
                folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  };
  table["dialog:save"] = [](PageCall call) {
    run_chooser(std::move(call), GTK_FILE_CHOOSER_ACTION_SAVE);
  };
  table["dialog:message"] = [](PageCall call) { run_message(std::move(call)); };
}

}  // namespace talvo::desktop

#include "shell/gtk/save_dialog.h"

#include <utility>

namespace tovika::shell {

SaveDialog::~SaveDialog() {
  // The window goes away with its dialog; whoever asked hears nothing more (the page goes too).
  if (dialog_) {
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_));
    g_object_unref(dialog_);
  }
}

void SaveDialog::show(GtkWindow* parent, const SaveDialogRequest& request, SavePathCallback done) {
  if (dialog_) finish(std::optional<std::string>());
  dialog_ = gtk_file_chooser_native_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  done_ = std::move(done);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, request.file_name.c_str());
  for (const auto& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_), TRUE);
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_));
}

void SaveDialog::on_response(GtkNativeDialog* dialog, gint response, gpointer self) {
  auto* d = static_cast<SaveDialog*>(self);
  if (response != GTK_RESPONSE_ACCEPT) return d->finish(std::optional<std::string>());
  gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  if (!name) return d->finish(Error{"the chosen file is not a local file"});
  GError* error = nullptr;
  gchar* utf8 = g_filename_to_utf8(name, -1, nullptr, nullptr, &error);
  g_free(name);
  if (!utf8) {
    std::string why = error ? error->message : "not UTF-8";
    g_clear_error(&error);
    return d->finish(Error{"the chosen file's name cannot be read: " + why});
  }
  std::string path(utf8);
  g_free(utf8);
  d->finish(std::optional<std::string>(std::move(path)));
}

void SaveDialog::finish(Result<std::optional<std::string>> answer) {
  GtkFileChooserNative* dialog = std::exchange(dialog_, nullptr);
  SavePathCallback done = std::exchange(done_, nullptr);
  if (dialog) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
    g_object_unref(dialog);
  }
  if (done) done(std::move(answer));
}

}  // namespace tovika::shell

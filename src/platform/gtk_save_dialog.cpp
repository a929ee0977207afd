/*
 * Asks the user where to save a file, through the desktop's native chooser, and blocks in a nested
 * loop until it is answered.
 */
#include "platform/save_dialog.h"

#include <gtk/gtk.h>

namespace platform {

std::optional<std::filesystem::path> run_save_dialog(const SaveDialogSpec& request) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter_name.c_str());
    // The extension comes without its dot: "png" gives the pattern "*.png".
    gtk_file_filter_add_pattern(filter, ("*." + request.extension).c_str());
    // The chooser takes the floating reference.
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());

    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The name is null when the choice has no local path; the result then stays empty, as
        // after a cancel.
        if (char* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    // Destroying a native dialog does not drop the creator's reference, so the unref must follow.
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
    g_object_unref(dialog);
    return chosen;
}

} // namespace platform

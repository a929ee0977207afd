/*
 * Shows a modal box with the caller's own buttons and returns the label of the pressed one, or an
 * empty string when the box is closed without a button. Both entry points build the same dialog:
 * one runs it on the UI thread in a nested loop, the other makes a worker thread wait while the
 * main loop opens it.
 */
#include "platform/message_box.h"

#include <future>
#include <gtk/gtk.h>
#include <memory>

namespace platform {
namespace {

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
    case MessageKind::Info:
        return GTK_MESSAGE_INFO;
    case MessageKind::Warning:
        return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
        return GTK_MESSAGE_ERROR;
    case MessageKind::Question:
        return GTK_MESSAGE_QUESTION;
    }
    return GTK_MESSAGE_OTHER;
}

GtkWidget* make_dialog(const MessageBoxSpec& box) {
    // The "%s" keeps a percent sign in the text from being read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(box.kind),
                                               GTK_BUTTONS_NONE, "%s", box.text.c_str());
    if (!box.secondary_text.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 box.secondary_text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Each button's response id is its index, so two buttons answer 0 and 1. GTK's own ids are
    // negative and cannot collide with them.
    for (std::size_t i = 0; i < box.buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), box.buttons[i].c_str(), int(i));
    if (box.default_button < box.buttons.size())
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), int(box.default_button));
    return dialog;
}

// Closing the box from its title bar answers GTK_RESPONSE_DELETE_EVENT, a negative id, which gives
// an empty label.
std::string label_of(const MessageBoxSpec& box, int response) {
    if (response < 0 || std::size_t(response) >= box.buttons.size())
        return {};
    return box.buttons[std::size_t(response)];
}

// A box opened for a worker: the answer goes back through the promise when a button is pressed.
struct PendingBox {
    MessageBoxSpec box;
    std::promise<std::string> answer;
};

void on_pending_response(GtkDialog* dialog, int response, gpointer data) {
    // Takes back the ownership that ask_message_box released, so the box is freed once the answer
    // is set.
    std::unique_ptr<PendingBox> pending(static_cast<PendingBox*>(data));
    pending->answer.set_value(label_of(pending->box, response));
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean open_pending_box(gpointer data) {
    auto* pending = static_cast<PendingBox*>(data);
    GtkWidget* dialog = make_dialog(pending->box);
    g_signal_connect(dialog, "response", G_CALLBACK(on_pending_response), pending);
    gtk_window_present(GTK_WINDOW(dialog));
    return G_SOURCE_REMOVE;
}

} // namespace

std::string run_message_box(const MessageBoxSpec& box) {
    GtkWidget* dialog = make_dialog(box);
    gtk_window_present(GTK_WINDOW(dialog));
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return label_of(box, response);
}

// Call it from a worker only: on the UI thread the wait would block the loop that has to open the
// box.
std::string ask_message_box(const MessageBoxSpec& box) {
    auto pending = std::make_unique<PendingBox>();
    pending->box = box;
    std::future<std::string> answer = pending->answer.get_future();
    // g_idle_add is safe from any thread: the task runs on the default main context, the UI thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, open_pending_box, pending.release(), nullptr);
    return answer.get();
}

} // namespace platform

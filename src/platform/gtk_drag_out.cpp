#include "platform/drag_out.h"

#include "platform/gtk_window.h"

#include <gtk/gtk.h>
#include <memory>

namespace platform {
namespace {

// One drag from start to end; the signal handlers of the window reach it through the pointer.
struct DragSession {
    std::string uri;
    GMainLoop* loop = nullptr;
    bool ended = false;
    bool failed = false;
};

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    auto* session = static_cast<DragSession*>(self);
    gchar* uris[] = {session->uri.data(), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

gboolean on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self) {
    static_cast<DragSession*>(self)->failed = true;
    // Let the system show its own "drag failed" animation.
    return FALSE;
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer self) {
    auto* session = static_cast<DragSession*>(self);
    session->ended = true;
    if (session->loop)
        g_main_loop_quit(session->loop);
}

// Whether the button that starts the drag is still down. A release that came before the drag
// began (a quick flick, its event still queued) would otherwise leave the drag waiting for a
// release that never comes.
bool button_held(GtkWidget* widget, int button) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window)
        return false;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    if (!pointer)
        return false;
    GdkModifierType state{};
    gdk_window_get_device_position(window, pointer, nullptr, nullptr, &state);
    return (state & (button == 3 ? GDK_BUTTON3_MASK : GDK_BUTTON1_MASK)) != 0;
}

GdkPixbuf* load_png(std::span<const std::uint8_t> png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf)
            g_object_ref(pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

} // namespace

DragOutcome drag_file_out(Window& window, const std::filesystem::path& file,
                          std::span<const std::uint8_t> png, int button) {
    // GTK belongs to the thread that runs the main loop.
    if (!g_main_context_is_owner(g_main_context_default()))
        return DragOutcome::NotStarted;
    auto* gtk_window = dynamic_cast<gtk::GtkWindowImpl*>(&window);
    if (!gtk_window)
        return DragOutcome::NotStarted;
    GtkWidget* widget = gtk_window->widget();
    if (!button_held(widget, button))
        return DragOutcome::NotStarted;
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (!uri)
        return DragOutcome::NotStarted;
    DragSession session;
    session.uri = uri;
    g_free(uri);

    // The window must offer itself as a drag source for GTK to deliver the data to it.
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    gulong handlers[] = {
        g_signal_connect(widget, "drag-data-get", G_CALLBACK(on_drag_data_get), &session),
        g_signal_connect(widget, "drag-failed", G_CALLBACK(on_drag_failed), &session),
        g_signal_connect(widget, "drag-end", G_CALLBACK(on_drag_end), &session),
    };
    GdkDragContext* context =
        gtk_drag_begin_with_coordinates(widget, targets, GDK_ACTION_COPY, button, nullptr, -1, -1);
    gtk_target_list_unref(targets);

    if (context) {
        if (GdkPixbuf* picture = load_png(png)) {
            gtk_drag_set_icon_pixbuf(context, picture, gdk_pixbuf_get_width(picture) / 2,
                                     gdk_pixbuf_get_height(picture) / 2);
            g_object_unref(picture);
        }
        // A drag that ended at once (the pointer grab failed) has already sent its "drag-end".
        if (!session.ended) {
            session.loop = g_main_loop_new(nullptr, FALSE);
            g_main_loop_run(session.loop);
            g_main_loop_unref(session.loop);
            session.loop = nullptr;
        }
    }
    for (gulong handler : handlers)
        g_signal_handler_disconnect(widget, handler);
    if (!context)
        return DragOutcome::NotStarted;
    return session.failed ? DragOutcome::Cancelled : DragOutcome::Dropped;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(int width, int height,
                                                                      std::span<const std::uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4)
        return std::unexpected(std::string("the picture's size does not match its pixels"));
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, width, height,
                                                 width * 4, nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::string text = error ? error->message : "the picture could not be encoded";
        if (error)
            g_error_free(error);
        return std::unexpected(text);
    }
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    return bytes;
}

} // namespace platform

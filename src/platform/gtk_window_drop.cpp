// GTK windows: files dragged in through a text/uri-list drop target become hovered, cancelled and
// dropped file events.

#include "platform/gtk_window.h"

#include <utility>

namespace platform::gtk {

// A drag gives no pointer motion events, so its positions arrive as cursor moves: the program
// looks up the pad under a dropped file from the last one.
gboolean GtkWindowImpl::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                       gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
    if (target == GDK_NONE) {
        gdk_drag_status(context, GdkDragAction(0), time);
        return FALSE;
    }
    double scale = window->scale_factor();
    window->send(CursorMoved{x * scale, y * scale});
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    if (!std::exchange(window->m_hover_asked, true))
        gtk_drag_get_data(widget, context, target, time);
    return TRUE;
}

void GtkWindowImpl::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->m_hover_asked = false;
    window->m_hovered.clear();
    window->send(HoveredFilesCancelled{});
}

gboolean GtkWindowImpl::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                     gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
    if (target == GDK_NONE) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    double scale = window->scale_factor();
    window->send(CursorMoved{x * scale, y * scale});
    window->m_drop_time = time;
    gtk_drag_get_data(widget, context, target, time);
    return TRUE;
}

void GtkWindowImpl::on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                                          GtkSelectionData* data, guint, guint time, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    bool drop = window->m_drop_time == time;
    if (!drop && !window->m_hover_asked)
        return; // the answer to a hover that has ended
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri; ++uri) {
            // Only local files can be dropped; other links are skipped.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    if (drop) {
        window->m_drop_time.reset();
        for (const std::string& path : paths)
            window->send(FileDropped{path});
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        return;
    }
    for (const std::string& path : paths)
        if (window->m_hovered.insert(path).second)
            window->send(FileHovered{path});
}

} // namespace platform::gtk

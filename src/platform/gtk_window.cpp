// GTK windows: creation, size and placement, the back buffer that the frame presenter fills and
// the draw handler that paints it, and tooltips.

#include "platform/gtk_window.h"

#include "platform/atk_access.h"

#include <utility>

namespace platform::gtk {

// Ties one GTK toplevel to the event loop: each signal is connected with the object itself as user
// data, and the static handlers cast it back and queue events through send(). Pixels take a
// separate path: a caller writes into the memory from back_buffer(), reports the changed part with
// invalidate(), and GTK later calls on_draw() to copy the surface to the screen. Sizes and
// positions given to GTK are logical pixels, while the buffer and the tooltip areas are in device
// pixels, so scale_factor() links the two.
GtkWindowImpl::GtkWindowImpl(GtkEventLoop& loop, const WindowAttributes& attributes)
    : m_loop(loop), m_id(loop.next_window_id()) {
    m_widget = new_accessible_toplevel();
    // This reference keeps m_widget valid until the destructor's unref, even after GTK has
    // destroyed the window.
    g_object_ref_sink(m_widget);
    GtkWindow* window = GTK_WINDOW(m_widget);
    gtk_window_set_title(window, attributes.title.c_str());
    gtk_window_set_decorated(window, attributes.decorated);
    gtk_window_set_resizable(window, attributes.resizable);
    gtk_window_set_skip_taskbar_hint(window, attributes.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, attributes.skip_taskbar);
    gtk_widget_set_app_paintable(m_widget, TRUE);
    if (attributes.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(m_widget);
        // The visual has to be chosen before the widget is realized. Without an RGBA visual the
        // window keeps its default one.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(m_widget, visual);
    }
    set_inner_size(attributes.width, attributes.height);
    gtk_widget_add_events(m_widget, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_BUTTON_PRESS_MASK |
                                        GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                        GDK_SMOOTH_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK |
                                        GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(m_widget, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(m_widget, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_widget, "key-release-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_widget, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(m_widget, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(m_widget, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(m_widget, "enter-notify-event", G_CALLBACK(on_enter), this);
    g_signal_connect(m_widget, "leave-notify-event", G_CALLBACK(on_leave), this);
    g_signal_connect(m_widget, "scroll-event", G_CALLBACK(on_scroll), this);
    g_signal_connect(m_widget, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(m_widget, "focus-out-event", G_CALLBACK(on_focus), this);
    g_signal_connect(m_widget, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_widget, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(m_widget, "query-tooltip", G_CALLBACK(on_query_tooltip), this);
    if (attributes.accept_file_drops) {
        static const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
        // With no default behaviour requested, the drag handlers must themselves answer each
        // motion, ask for the data and finish the drop.
        gtk_drag_dest_set(m_widget, GtkDestDefaults(0), &uri_list, 1, GDK_ACTION_COPY);
        g_signal_connect(m_widget, "drag-motion", G_CALLBACK(on_drag_motion), this);
        g_signal_connect(m_widget, "drag-leave", G_CALLBACK(on_drag_leave), this);
        g_signal_connect(m_widget, "drag-drop", G_CALLBACK(on_drag_drop), this);
        g_signal_connect(m_widget, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    }
    // Realizing creates the GdkWindow even for a window that starts hidden, so invalidate() has
    // something to work on before the first show.
    gtk_widget_realize(m_widget);
    if (attributes.visible)
        show();
}

GtkWindowImpl::~GtkWindowImpl() {
    // Handlers go first, so that nothing emitted during the destruction reaches this
    // half-destroyed object.
    g_signal_handlers_disconnect_by_data(m_widget, this);
    drop_back_buffer();
    gtk_widget_destroy(m_widget);
    g_object_unref(m_widget);
}

void GtkWindowImpl::show() {
    gtk_widget_show(m_widget);
}

void GtkWindowImpl::hide() {
    // A focus request still waiting for its map is dropped: focus(), hide(), show() must not take
    // the focus.
    m_focus_on_map = false;
    // A key released while the window is hidden is never reported: its next press is a new one.
    m_keys_down.clear();
    gtk_widget_hide(m_widget);
}

void GtkWindowImpl::focus() {
    // Focusing a window whose map is still on its way to the X server fails and, without a window
    // manager, leaves the focus bouncing; such a window is focused when its map arrives.
    if (gtk_widget_get_mapped(m_widget))
        gtk_window_present_with_time(GTK_WINDOW(m_widget), GDK_CURRENT_TIME);
    else
        m_focus_on_map = true;
}

gboolean GtkWindowImpl::on_map(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // The exchange uses the request up, so a later map does not take the focus again.
    if (std::exchange(window->m_focus_on_map, false))
        gtk_window_present_with_time(GTK_WINDOW(window->m_widget), GDK_CURRENT_TIME);
    return FALSE;
}

void GtkWindowImpl::set_inner_size(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    // The size request is also the minimum size, so it is set before the resize; a larger old
    // minimum would otherwise stop the window from shrinking.
    gtk_widget_set_size_request(m_widget, width, height);
    gtk_window_resize(GTK_WINDOW(m_widget), width, height);
}

void GtkWindowImpl::request_redraw() {
    // The loop merges it with a request of this window that is still queued.
    send(RedrawRequested{});
}

void GtkWindowImpl::set_tooltips(std::vector<TooltipArea> areas) {
    m_tooltips = std::move(areas);
    // GTK asks on_query_tooltip() only while this flag is set, so an empty list ends the queries.
    gtk_widget_set_has_tooltip(m_widget, !m_tooltips.empty());
}

gboolean GtkWindowImpl::on_query_tooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                         gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    // A tooltip asked for from the keyboard has no pointer position to look up.
    if (keyboard)
        return FALSE;
    double scale = window->scale_factor();
    double px = x * scale;
    double py = y * scale;
    for (const TooltipArea& area : window->m_tooltips) {
        // Areas are half-open, so neighbours sharing an edge don't both match; where areas
        // overlap, the first in the list wins. At scale 2, a pointer at x = 50 is tested as 100
        // and hits an area from 100 to 200.
        if (px >= area.x0 && px < area.x1 && py >= area.y0 && py < area.y1) {
            gtk_tooltip_set_text(tooltip, area.text.c_str());
            // The tip area goes back to logical pixels: 100 to 200 at scale 2 becomes x = 50,
            // width 50.
            GdkRectangle tip{int(area.x0 / scale), int(area.y0 / scale), int((area.x1 - area.x0) / scale),
                             int((area.y1 - area.y0) / scale)};
            gtk_tooltip_set_tip_area(tooltip, &tip);
            return TRUE;
        }
    }
    return FALSE;
}

// The span points straight into the surface and is valid until a call with another size or
// drop_back_buffer(). With an unchanged size the earlier pixels remain, so a caller may rewrite
// just a part; a new surface starts fully transparent.
std::span<std::uint8_t> GtkWindowImpl::back_buffer(int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    if (m_back &&
        (cairo_image_surface_get_width(m_back) != width || cairo_image_surface_get_height(m_back) != height))
        drop_back_buffer();
    if (!m_back)
        m_back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo requires a flush before its pixels are touched directly; the mark-dirty call in
    // invalidate() is the other half of that contract.
    cairo_surface_flush(m_back);
    // The presenter writes rows of width × 4 bytes; Cairo's stride for ARGB32 is exactly that.
    std::size_t size = std::size_t(cairo_image_surface_get_stride(m_back)) * std::size_t(height);
    return {cairo_image_surface_get_data(m_back), size};
}

void GtkWindowImpl::invalidate(int x, int y, int width, int height) {
    if (!m_back)
        return;
    cairo_surface_mark_dirty_rectangle(m_back, x, y, width, height);
    if (GdkWindow* gdk = gtk_widget_get_window(m_widget)) {
        // GDK speaks logical pixels; widen the rectangle so that no device pixel is missed.
        double scale = scale_factor();
        // At scale 2, x = 3 and width = 4 cover device pixels 3 to 6. The result is x = 1, width =
        // int(5 / 2) + 1 = 3, which covers 2 to 7; without the extra 1, pixel 6 would be left out.
        GdkRectangle rect{int(x / scale), int(y / scale), int((width + scale - 1) / scale) + 1,
                          int((height + scale - 1) / scale) + 1};
        gdk_window_invalidate_rect(gdk, &rect, FALSE);
    }
}

void GtkWindowImpl::drop_back_buffer() {
    if (m_back) {
        cairo_surface_destroy(m_back);
        // The null pointer makes a second drop harmless, has back_buffer() allocate afresh and
        // on_draw() paint transparency meanwhile.
        m_back = nullptr;
    }
}

// Handlers call this before sending their own event, so a modifier change is queued ahead of the
// key or click it applies to.
void GtkWindowImpl::update_modifiers(std::uint32_t bits) {
    if (bits == m_modifiers)
        return;
    m_modifiers = bits;
    send(ModifiersChanged{bits});
}

gboolean GtkWindowImpl::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    cairo_save(cr);
    // SOURCE replaces the target's alpha too; the default operator would blend translucent pixels
    // over what was there.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (window->m_back) {
        // The back buffer is in device pixels; the context is in logical ones.
        double scale = window->scale_factor();
        // The scale must be set before the source, because Cairo fixes a source to the
        // transformation in force when it is set. At scale 2, an 800-pixel buffer spans 400
        // logical units.
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, window->m_back, 0, 0);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
    cairo_paint(cr);
    cairo_restore(cr);
    // TRUE ends the emission, so GTK's own drawing does not run over the buffer.
    return TRUE;
}

std::expected<std::unique_ptr<Window>, std::string>
GtkEventLoop::create_window(const WindowAttributes& attributes) {
    // The window keeps a reference to this loop, so the loop must outlive the window the caller
    // receives.
    auto window = std::make_unique<GtkWindowImpl>(*this, attributes);
    return std::unique_ptr<Window>(std::move(window));
}

} // namespace platform::gtk

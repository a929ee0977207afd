// GTK windows: signal handlers turn GTK's events into the loop's window events, and the draw
// handler paints the back buffer that the frame presenter fills.

#include "platform/gtk_loop.h"
#include "platform/window.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {
namespace {

NamedKey named_key(guint keyval) {
    switch (keyval) {
    case GDK_KEY_space:
        return NamedKey::Space;
    case GDK_KEY_Escape:
        return NamedKey::Escape;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return NamedKey::Enter;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
        return NamedKey::Tab;
    case GDK_KEY_BackSpace:
        return NamedKey::Backspace;
    case GDK_KEY_Delete:
        return NamedKey::Delete;
    case GDK_KEY_Left:
        return NamedKey::ArrowLeft;
    case GDK_KEY_Right:
        return NamedKey::ArrowRight;
    case GDK_KEY_Up:
        return NamedKey::ArrowUp;
    case GDK_KEY_Down:
        return NamedKey::ArrowDown;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return NamedKey::Shift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return NamedKey::Control;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
        return NamedKey::Alt;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
        return NamedKey::Super;
    default:
        return NamedKey::None;
    }
}

std::uint32_t modifier_bits(guint state) {
    std::uint32_t bits = 0;
    if (state & GDK_SHIFT_MASK)
        bits |= MODIFIER_SHIFT;
    if (state & GDK_CONTROL_MASK)
        bits |= MODIFIER_CTRL;
    if (state & GDK_MOD1_MASK)
        bits |= MODIFIER_ALT;
    if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK))
        bits |= MODIFIER_SUPER;
    return bits;
}

// The modifier bit a modifier key itself stands for, so that the state after its press or release
// is known (GTK's event state holds the state before the event).
std::uint32_t modifier_of_key(NamedKey key) {
    switch (key) {
    case NamedKey::Shift:
        return MODIFIER_SHIFT;
    case NamedKey::Control:
        return MODIFIER_CTRL;
    case NamedKey::Alt:
        return MODIFIER_ALT;
    case NamedKey::Super:
        return MODIFIER_SUPER;
    default:
        return 0;
    }
}

class GtkWindowImpl final : public Window {
  public:
    GtkWindowImpl(GtkEventLoop& loop, const WindowAttributes& attributes);
    ~GtkWindowImpl() override;

    WindowId id() const override { return m_id; }
    void show() override;
    void hide() override;
    bool is_visible() const override { return gtk_widget_get_visible(m_widget); }
    void focus() override;
    void set_inner_size(int width, int height) override;
    void inner_size(int& width, int& height) const override {
        gtk_window_get_size(GTK_WINDOW(m_widget), &width, &height);
    }
    void set_outer_position(int x, int y) override { gtk_window_move(GTK_WINDOW(m_widget), x, y); }
    void outer_position(int& x, int& y) const override {
        gtk_window_get_position(GTK_WINDOW(m_widget), &x, &y);
    }
    void set_keep_above(bool above) override { gtk_window_set_keep_above(GTK_WINDOW(m_widget), above); }
    double scale_factor() const override { return gtk_widget_get_scale_factor(m_widget); }
    void request_redraw() override;
    void set_tooltips(std::vector<TooltipArea> areas) override;

    std::span<std::uint8_t> back_buffer(int width, int height) override;
    void invalidate(int x, int y, int width, int height) override;
    void drop_back_buffer() override;

  private:
    void send(WindowEventKind kind) { m_loop.push(WindowEvent{m_id, std::move(kind)}); }
    void update_modifiers(std::uint32_t bits);

    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean on_leave(GtkWidget*, GdkEventCrossing* event, gpointer self);
    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
    static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_query_tooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                     gpointer self);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                   gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer self);
    static void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                      guint, guint time, gpointer self);

    GtkEventLoop& m_loop;
    WindowId m_id;
    GtkWidget* m_widget = nullptr;
    bool m_redraw_pending = false;
    std::uint32_t m_modifiers = 0;
    std::set<guint16> m_keys_down;
    cairo_surface_t* m_back = nullptr;
    std::vector<TooltipArea> m_tooltips;
    bool m_focus_on_map = false;
    // Files dragged over the window: the paths of this drag are asked for once, at its first motion,
    // and each is reported hovered once; a drop asks again and is told apart by its time stamp.
    bool m_hover_asked = false;
    std::set<std::string> m_hovered;
    std::optional<guint> m_drop_time;
};

GtkWindowImpl::GtkWindowImpl(GtkEventLoop& loop, const WindowAttributes& attributes)
    : m_loop(loop), m_id(loop.next_window_id()) {
    m_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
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
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(m_widget, visual);
    }
    set_inner_size(attributes.width, attributes.height);
    gtk_widget_add_events(m_widget, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_BUTTON_PRESS_MASK |
                                        GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                        GDK_SMOOTH_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK |
                                        GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(m_widget, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(m_widget, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_widget, "key-release-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_widget, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(m_widget, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(m_widget, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(m_widget, "leave-notify-event", G_CALLBACK(on_leave), this);
    g_signal_connect(m_widget, "scroll-event", G_CALLBACK(on_scroll), this);
    g_signal_connect(m_widget, "focus-in-event", G_CALLBACK(on_focus), this);
    g_signal_connect(m_widget, "focus-out-event", G_CALLBACK(on_focus), this);
    g_signal_connect(m_widget, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_widget, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(m_widget, "query-tooltip", G_CALLBACK(on_query_tooltip), this);
    if (attributes.accept_file_drops) {
        static const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_dest_set(m_widget, GtkDestDefaults(0), &uri_list, 1, GDK_ACTION_COPY);
        g_signal_connect(m_widget, "drag-motion", G_CALLBACK(on_drag_motion), this);
        g_signal_connect(m_widget, "drag-leave", G_CALLBACK(on_drag_leave), this);
        g_signal_connect(m_widget, "drag-drop", G_CALLBACK(on_drag_drop), this);
        g_signal_connect(m_widget, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    }
    gtk_widget_realize(m_widget);
    if (attributes.visible)
        show();
}

GtkWindowImpl::~GtkWindowImpl() {
    g_signal_handlers_disconnect_by_data(m_widget, this);
    drop_back_buffer();
    gtk_widget_destroy(m_widget);
    g_object_unref(m_widget);
}

void GtkWindowImpl::show() {
    gtk_widget_show(m_widget);
}

void GtkWindowImpl::hide() {
    m_focus_on_map = false;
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
    if (std::exchange(window->m_focus_on_map, false))
        gtk_window_present_with_time(GTK_WINDOW(window->m_widget), GDK_CURRENT_TIME);
    return FALSE;
}

void GtkWindowImpl::set_inner_size(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    gtk_widget_set_size_request(m_widget, width, height);
    gtk_window_resize(GTK_WINDOW(m_widget), width, height);
}

void GtkWindowImpl::request_redraw() {
    if (m_redraw_pending)
        return;
    m_redraw_pending = true;
    send(RedrawRequested{});
}

void GtkWindowImpl::set_tooltips(std::vector<TooltipArea> areas) {
    m_tooltips = std::move(areas);
    gtk_widget_set_has_tooltip(m_widget, !m_tooltips.empty());
}

gboolean GtkWindowImpl::on_query_tooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                         gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    if (keyboard)
        return FALSE;
    double scale = window->scale_factor();
    double px = x * scale;
    double py = y * scale;
    for (const TooltipArea& area : window->m_tooltips) {
        if (px >= area.x0 && px < area.x1 && py >= area.y0 && py < area.y1) {
            gtk_tooltip_set_text(tooltip, area.text.c_str());
            GdkRectangle tip{int(area.x0 / scale), int(area.y0 / scale), int((area.x1 - area.x0) / scale),
                             int((area.y1 - area.y0) / scale)};
            gtk_tooltip_set_tip_area(tooltip, &tip);
            return TRUE;
        }
    }
    return FALSE;
}

std::span<std::uint8_t> GtkWindowImpl::back_buffer(int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    if (m_back &&
        (cairo_image_surface_get_width(m_back) != width || cairo_image_surface_get_height(m_back) != height))
        drop_back_buffer();
    if (!m_back)
        m_back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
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
        GdkRectangle rect{int(x / scale), int(y / scale), int((width + scale - 1) / scale) + 1,
                          int((height + scale - 1) / scale) + 1};
        gdk_window_invalidate_rect(gdk, &rect, FALSE);
    }
}

void GtkWindowImpl::drop_back_buffer() {
    if (m_back) {
        cairo_surface_destroy(m_back);
        m_back = nullptr;
    }
}

void GtkWindowImpl::update_modifiers(std::uint32_t bits) {
    if (bits == m_modifiers)
        return;
    m_modifiers = bits;
    send(ModifiersChanged{bits});
}

gboolean GtkWindowImpl::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->m_redraw_pending = false;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (window->m_back) {
        // The back buffer is in device pixels; the context is in logical ones.
        double scale = window->scale_factor();
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, window->m_back, 0, 0);
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    }
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
}

gboolean GtkWindowImpl::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    bool pressed = event->type == GDK_KEY_PRESS;
    NamedKey named = named_key(event->keyval);
    std::uint32_t bits = modifier_bits(event->state);
    if (std::uint32_t own = modifier_of_key(named))
        bits = pressed ? bits | own : bits & ~own;
    window->update_modifiers(bits);

    KeyboardInput input;
    input.named = named;
    input.pressed = pressed;
    // X11 sends auto-repeat as further presses without releases in between.
    if (pressed)
        input.repeat = !window->m_keys_down.insert(event->hardware_keycode).second;
    else
        window->m_keys_down.erase(event->hardware_keycode);
    if (named == NamedKey::None) {
        gunichar c = gdk_keyval_to_unicode(event->keyval);
        if (c != 0 && !g_unichar_iscntrl(c)) {
            char utf8[8] = {};
            int n = g_unichar_to_utf8(c, utf8);
            input.text.assign(utf8, std::size_t(n));
        } else {
            input.named = NamedKey::Other;
        }
    }
    window->send(std::move(input));
    return TRUE;
}

gboolean GtkWindowImpl::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
    // GTK adds GDK_2BUTTON_PRESS and GDK_3BUTTON_PRESS after the plain presses of a double or
    // triple click; the plain ones are all that counts.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
        return TRUE;
    auto* window = static_cast<GtkWindowImpl*>(self);
    MouseButton button = event->button == 1   ? MouseButton::Left
                         : event->button == 3 ? MouseButton::Right
                         : event->button == 2 ? MouseButton::Middle
                                              : MouseButton::Other;
    double scale = window->scale_factor();
    window->send(CursorMoved{event->x * scale, event->y * scale});
    window->send(MouseInput{button, event->type == GDK_BUTTON_PRESS});
    return TRUE;
}

gboolean GtkWindowImpl::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    double scale = window->scale_factor();
    window->send(CursorMoved{event->x * scale, event->y * scale});
    return TRUE;
}

gboolean GtkWindowImpl::on_leave(GtkWidget*, GdkEventCrossing*, gpointer self) {
    static_cast<GtkWindowImpl*>(self)->send(CursorLeft{});
    return FALSE;
}

gboolean GtkWindowImpl::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    double amount = 0;
    switch (event->direction) {
    case GDK_SCROLL_UP:
        amount = 1;
        break;
    case GDK_SCROLL_DOWN:
        amount = -1;
        break;
    case GDK_SCROLL_SMOOTH:
        amount = -event->delta_y;
        break;
    default:
        return TRUE;
    }
    window->send(MouseWheel{amount});
    return TRUE;
}

gboolean GtkWindowImpl::on_focus(GtkWidget*, GdkEventFocus* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    if (!event->in)
        window->m_keys_down.clear();
    window->send(Focused{event->in != 0});
    return FALSE;
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // The program decides what a close request does; the window itself never closes.
    static_cast<GtkWindowImpl*>(self)->send(CloseRequested{});
    return TRUE;
}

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

} // namespace

std::expected<std::unique_ptr<Window>, std::string>
GtkEventLoop::create_window(const WindowAttributes& attributes) {
    auto window = std::make_unique<GtkWindowImpl>(*this, attributes);
    return std::unique_ptr<Window>(std::move(window));
}

} // namespace platform::gtk

#pragma once
// Internal to the platform layer: the GTK top-level window behind platform::Window. Its signal
// handlers are split by concern: gtk_window.cpp (life, size, back buffer, painting, tooltips),
// gtk_window_input.cpp (keys, pointer, focus), gtk_window_drop.cpp (files dragged in).

#include "platform/gtk_loop.h"
#include "platform/window.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::gtk {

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

    // The GTK window itself, for the drag-out that starts from it.
    GtkWidget* widget() const { return m_widget; }

  private:
    void send(WindowEventKind kind) { m_loop.push(WindowEvent{m_id, std::move(kind)}); }
    void update_modifiers(std::uint32_t bits);

    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean on_enter(GtkWidget*, GdkEventCrossing* event, gpointer self);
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

} // namespace platform::gtk

// The notification-area icon through GtkStatusIcon, which embeds in the XEmbed trays of X11 panels.
// GTK marks it deprecated (it has no replacement on X11), hence the silenced warnings.

#include "base/trace.h"
#include "platform/desktop.h"
#include "platform/tray.h"

#include <algorithm>
#include <cctype>
#include <gtk/gtk.h>

// Keeps an icon with a menu in the notification area and answers two questions about the desktop:
// its work area and whether its theme is light. The factory draws a first picture and hands the
// GTK icon to an object whose signal handlers redraw it on a size change, report clicks and menu
// choices, and check once whether a tray took it in. Rectangles are handed out in device pixels,
// GTK's logical units times the scale factor.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace platform {
namespace {

// The picture as a pixbuf of its own bytes; null for a picture that is not square RGBA.
GdkPixbuf* pixbuf_of(const IconPicture& picture) {
    // Four bytes per pixel with no row padding: a size of 36 needs exactly 36 × 36 × 4 = 5184
    // bytes.
    if (picture.size <= 0 || picture.rgba.size() != std::size_t(picture.size) * std::size_t(picture.size) * 4)
        return nullptr;
    // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the copy, so the
    // picture may go away afterwards. The caller owns the returned pixbuf.
    GBytes* bytes = g_bytes_new(picture.rgba.data(), picture.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, picture.size,
                                                  picture.size, picture.size * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

class GtkTrayIcon final : public TrayIcon {
  public:
    // Takes over the caller's reference to the icon. The handlers and the timer hold a plain
    // pointer to this object, so the destructor has to detach them all.
    GtkTrayIcon(GtkStatusIcon* icon, std::function<IconPicture(int)> draw, TrayCallbacks callbacks)
        : m_icon(icon), m_draw(std::move(draw)), m_callbacks(std::move(callbacks)) {
        g_signal_connect(m_icon, "size-changed", G_CALLBACK(on_size_changed), this);
        g_signal_connect(m_icon, "activate", G_CALLBACK(on_activate), this);
        g_signal_connect(m_icon, "popup-menu", G_CALLBACK(on_popup), this);
        g_signal_connect(m_icon, "notify::embedded", G_CALLBACK(on_embedded), this);
        // Gives the tray two seconds to embed the icon before on_embed_check looks.
        m_embed_check = g_timeout_add(2000, on_embed_check, this);
    }
    ~GtkTrayIcon() override {
        if (m_embed_check)
            g_source_remove(m_embed_check);
        // Disconnecting comes before hiding, so that no signal caused by the hiding reaches an
        // object that is being destroyed.
        g_signal_handlers_disconnect_by_data(m_icon, this);
        gtk_status_icon_set_visible(m_icon, FALSE);
        g_object_unref(m_icon);
        if (m_menu)
            gtk_widget_destroy(m_menu);
    }

    // Replaces the whole menu; a change to one entry or tick is made by passing the full list
    // again.
    void set_menu(const std::vector<MenuItemSpec>& entries) override {
        if (m_menu)
            gtk_widget_destroy(m_menu);
        m_menu = gtk_menu_new();
        g_object_ref_sink(m_menu);
        for (const MenuItemSpec& entry : entries) {
            GtkWidget* item;
            if (entry.separator) {
                item = gtk_separator_menu_item_new();
            } else if (entry.checked) {
                item = gtk_check_menu_item_new_with_label(entry.label.c_str());
                // Setting the tick can emit "activate", so it is done before on_item is connected;
                // otherwise building the menu would report a choice nobody made.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), *entry.checked);
            } else {
                item = gtk_menu_item_new_with_label(entry.label.c_str());
            }
            gtk_widget_set_sensitive(item, entry.enabled);
            if (!entry.separator) {
                // The item owns a copy of the id and frees it with itself, so the entries need not
                // outlive this call.
                g_object_set_data_full(G_OBJECT(item), "quillon-id", g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(item, "activate", G_CALLBACK(on_item), this);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
        }
        gtk_widget_show_all(m_menu);
    }

    bool embedded() const override { return gtk_status_icon_is_embedded(m_icon); }

  private:
    // The tray gives the icon a square of `size` pixels: the picture is drawn at that size instead
    // of being scaled to it.
    static gboolean on_size_changed(GtkStatusIcon* icon, gint size, gpointer self) {
        auto* tray = static_cast<GtkTrayIcon*>(self);
        if (size <= 0)
            return FALSE;
        GdkPixbuf* pixbuf = pixbuf_of(tray->m_draw(size));
        if (!pixbuf)
            return FALSE;
        gtk_status_icon_set_from_pixbuf(icon, pixbuf);
        g_object_unref(pixbuf);
        return TRUE;
    }

    static void on_activate(GtkStatusIcon* icon, gpointer self) {
        auto* tray = static_cast<GtkTrayIcon*>(self);
        GdkRectangle area{};
        GdkScreen* screen = nullptr;
        ScreenRect rect;
        if (gtk_status_icon_get_geometry(icon, &screen, &area, nullptr)) {
            // With a scale of 2, an icon at x = 960 is reported at 1920. Without a screen the
            // scale is taken as 1.
            double scale = screen ? gdk_window_get_scale_factor(gdk_screen_get_root_window(screen)) : 1;
            rect = {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
        }
        // The click is reported even if the icon's geometry could not be read.
        if (tray->m_callbacks.clicked)
            tray->m_callbacks.clicked(rect);
    }

    static void on_popup(GtkStatusIcon* icon, guint button, guint activate_time, gpointer self) {
        auto* tray = static_cast<GtkTrayIcon*>(self);
        if (!tray->m_menu)
            return;
        // The positioning function expects the status icon as its user data, which is why the icon
        // is passed along.
        gtk_menu_popup(GTK_MENU(tray->m_menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button,
                       activate_time);
    }

    static void on_item(GtkMenuItem* item, gpointer self) {
        auto* tray = static_cast<GtkTrayIcon*>(self);
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "quillon-id"));
        if (id && tray->m_callbacks.menu_chosen)
            tray->m_callbacks.menu_chosen(id);
    }

    // The property notifies on both embedding and removal; only the first is traced.
    static void on_embedded(GtkStatusIcon* icon, GParamSpec*, gpointer) {
        if (gtk_status_icon_is_embedded(icon))
            base::trace_startup("icon embedded");
    }

    static gboolean on_embed_check(gpointer self) {
        auto* tray = static_cast<GtkTrayIcon*>(self);
        // The source ends with this call, so its id is cleared to keep the destructor from
        // removing it again.
        tray->m_embed_check = 0;
        if (!tray->embedded() && tray->m_callbacks.not_embedded)
            tray->m_callbacks.not_embedded();
        return G_SOURCE_REMOVE;
    }

    GtkStatusIcon* m_icon;
    std::function<IconPicture(int)> m_draw;
    TrayCallbacks m_callbacks;
    GtkWidget* m_menu = nullptr;
    guint m_embed_check = 0;
};

} // namespace

std::expected<std::unique_ptr<TrayIcon>, std::string>
TrayIcon::create(std::function<IconPicture(int size)> draw, const std::string& tooltip,
                 TrayCallbacks callbacks) {
    if (!draw)
        return std::unexpected(std::string("no icon picture"));
    // 36 is only the starting size; on_size_changed draws again once the tray reports its own.
    // This call also proves that the drawing function gives a usable picture before an icon is
    // made.
    GdkPixbuf* pixbuf = pixbuf_of(draw(36));
    if (!pixbuf)
        return std::unexpected(std::string("cannot make the icon picture"));
    GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    // The status icon holds its own reference to the pixbuf.
    g_object_unref(pixbuf);
    if (!icon)
        return std::unexpected(std::string("cannot make the notification-area icon"));
    gtk_status_icon_set_tooltip_text(icon, tooltip.c_str());
    gtk_status_icon_set_title(icon, tooltip.c_str());
    gtk_status_icon_set_visible(icon, TRUE);
    return std::make_unique<GtkTrayIcon>(icon, std::move(draw), std::move(callbacks));
}

// Gives the monitor's area without panels and docks. At a scale of 2, a logical area of 1920 ×
// 1040 becomes 3840 × 2080.
std::optional<ScreenRect> primary_work_area() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Some set-ups name no primary monitor; the first one then stands in.
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    double scale = gdk_monitor_get_scale_factor(monitor);
    if (area.width <= 0 || area.height <= 0)
        return std::nullopt;
    return ScreenRect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

// Anything unknown counts as dark: no settings or no theme name gives false. The dark preference
// wins over the name; otherwise "Adwaita" is light and "Adwaita-dark" is not.
bool desktop_uses_light_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme,
                 nullptr);
    std::string name = theme ? theme : "";
    // g_object_get returned a copy of the name, which is ours to free.
    g_free(theme);
    if (prefer_dark || name.empty())
        return false;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return !lower.ends_with("-dark");
}

} // namespace platform

G_GNUC_END_IGNORE_DEPRECATIONS

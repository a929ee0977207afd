#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One wanted entry of the icon's context menu: a separator, or an item with an id, a label, an
// enabled flag and a check state (none for a plain item).
struct MenuItemSpec {
    bool separator = false;
    std::string id;
    std::string label;
    bool enabled = true;
    std::optional<bool> checked;
    friend bool operator==(const MenuItemSpec&, const MenuItemSpec&) = default;
};

// A rectangle in physical screen pixels.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// A square RGBA picture (not premultiplied), rows top to bottom.
struct IconPicture {
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

struct TrayCallbacks {
    // A left click on the icon, with the icon's rectangle.
    std::function<void(ScreenRect)> clicked;
    // A menu item was chosen.
    std::function<void(const std::string& id)> menu_chosen;
    // No notification area took the icon within two seconds of its creation.
    std::function<void()> not_embedded;
};

// The notification-area icon (an XEmbed tray icon) and its context menu, shown on a right click.
// UI thread only; the callbacks run on the UI thread from inside the event loop.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // `draw` makes the picture at a size in pixels: first at 36, then at every size the
    // notification area gives the icon, so that the picture is never scaled.
    static std::expected<std::unique_ptr<TrayIcon>, std::string>
    create(std::function<IconPicture(int size)> draw, const std::string& tooltip, TrayCallbacks callbacks);

    // Replaces the context menu with one built from the entries.
    virtual void set_menu(const std::vector<MenuItemSpec>& entries) = 0;
    virtual bool embedded() const = 0;
};

} // namespace platform

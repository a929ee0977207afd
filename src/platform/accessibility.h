#pragma once
// Screen readers' view of a window: the tree of accessible nodes the program hands to the window's
// adapter, and the requests readers send back.

#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class AccessRole : std::uint8_t { Window, Button, Slider };

enum class AccessAction : std::uint8_t { Click, Focus, Increment, Decrement, SetValue };

// The numeric value of a slider-like node.
struct AccessValue {
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    bool operator==(const AccessValue&) const = default;
};

// One control. Its rectangle is in the window's logical pixels; the tree's scale maps it to device
// pixels.
struct AccessNode {
    std::uint64_t id = 0;
    AccessRole role = AccessRole::Button;
    std::string name;
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    std::optional<bool> toggled;
    std::optional<AccessValue> value;
    // Besides Click and Focus, the node takes Increment and Decrement.
    bool steps = false;
    bool operator==(const AccessNode&) const = default;
};

// The window node and its controls in order.
struct AccessTree {
    std::uint64_t root_id = 1;
    std::string root_name;
    double scale = 1;
    std::vector<AccessNode> children;
    // The focused node: a child's id, or the root's.
    std::uint64_t focus = 1;
};

struct AccessRequest {
    AccessAction action = AccessAction::Click;
    std::uint64_t target = 0;
    // The value asked for by SetValue.
    std::optional<double> value;
};

struct AccessHandlers {
    // UI thread, from inside a reader's request: the first time a reader asks for the window's
    // controls. The reader waits for the answer, so the handler gives the tree at once, through
    // update_if_active.
    std::function<void()> tree_requested;
    // UI thread, from inside a reader's request: an action on a node. The reader waits until this
    // returns, and an action may open a dialog, so the handler only posts it.
    std::function<void(const AccessRequest&)> action_requested;
};

// The accessible side of one window. UI thread only.
class AccessibilityAdapter {
  public:
    virtual ~AccessibilityAdapter() = default;

    // Builds nothing while no reader has asked for the tree. Once one has, the tree from `build`
    // replaces the last one and readers are told what changed. True when `build` ran.
    virtual bool update_if_active(const std::function<AccessTree()>& build) = 0;

    // A reader has asked for the tree.
    virtual bool active() const = 0;
};

// The adapter of a window made by the event loop; none when the window cannot have one.
std::unique_ptr<AccessibilityAdapter> create_accessibility_adapter(Window& window, AccessHandlers handlers);

} // namespace platform

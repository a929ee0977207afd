/*
 * Connects the main window to a screen reader in both directions. Outward,
 * update_accessibility_tree compares a signature of the model, frame and scale with
 * app.a11y_signature and builds nodes when they differ or the call is forced. Inward, the
 * adapter's action handler posts an event, which returns through the event loop to
 * handle_accessibility_event and from there to perform_accessibility_action. Clearing the
 * signature on deactivation forgets the tree last sent, so the next reader is not compared against
 * it.
 */
#include "app/a11y.h"

#include "a11y/a11y.h"
#include "app/clock.h"
#include "app/pointer.h"
#include "model/audio_settings.h"
#include "model/settings.h"

namespace app {
namespace {

using platform::AccessAction;
using ui::ItemTag;

void set_bpm(model::Model& m, std::int32_t bpm) {
    if (bpm == m.bpm)
        return;
    m.bpm = bpm;
    model::set_audio_bpm(m.audio_control, m.bpm);
    (void)model::save_settings(m);
}

// Has no early return for an equal value, unlike set_bpm: setting the same volume still unmutes
// and renews the time stamp. The mute is cleared before apply_volume so that the new state is what
// gets applied.
void set_volume(model::Model& m, double volume) {
    m.volume = volume;
    m.muted = false;
    model::apply_volume(m);
    m.volume_change_ms = now_ms();
    (void)model::save_settings(m);
}

// A click as the pointer makes it: press and release at the item's centre.
bool click(App& app, const ui::UiItemKind& kind) {
    const auto& items = app.frame.items;
    auto it =
        std::find_if(items.begin(), items.end(), [&](const ui::UiItem& item) { return item.kind == kind; });
    if (it == items.end())
        return false;
    // The press and release take no position, so the shared cursor is moved onto the item and put
    // back afterwards. An item from x 10 to x 50 is pressed at x 30.
    const LogicalPoint saved = app.cursor;
    app.cursor = {(it->x0 + it->x1) / 2, (it->y0 + it->y1) / 2};
    handle_pointer_pressed(app, false);
    handle_pointer_released(app);
    app.cursor = saved;
    return true;
}

} // namespace

void start_accessibility(App& app) {
    if (!app.main_window || app.a11y_adapter)
        return;
    platform::AccessHandlers handlers;
    // The App lives until the process ends, and readers call on the UI thread.
    handlers.tree_requested = [&app] { update_accessibility_tree(app, true); };
    // Captures a copy of the proxy and the window's id, not the App: the action runs later as a
    // user event, outside the adapter's call.
    handlers.action_requested = [proxy = app.proxy,
                                 window = app.main_window->id()](const platform::AccessRequest& request) {
        proxy.post(AccessibilityEvent{window, AccessibilityAction{request}});
    };
    app.a11y_adapter = platform::create_accessibility_adapter(*app.main_window, std::move(handlers));
}

double accessibility_scale(const App& app) {
    // A window scale of 1.5 with a zoom of 2 gives 3; with no window the zoom stands alone.
    return app.main_window ? app.main_window->scale_factor() * app.ui_zoom : app.ui_zoom;
}

void update_accessibility_tree(App& app, bool forced) {
    if (!app.main_window)
        return;
    const double scale = accessibility_scale(app);
    // UI thread only; its memory is kept from frame to frame.
    static std::string signature;
    a11y::accessibility_signature(app.model, app.frame, scale, signature);
    if (!forced && signature == app.a11y_signature)
        return;
    if (!app.a11y_adapter)
        return;
    const bool built = app.a11y_adapter->update_if_active(
        [&] { return a11y::build_accessibility_nodes(app.model, app.frame, scale); });
    // With no tree built the old signature stays, so a later update still sees the change.
    if (built)
        app.a11y_signature = signature;
}

void handle_accessibility_event(App& app, const AccessibilityEvent& event) {
    // Only the main window has an adapter.
    if (!app.main_window || event.window != app.main_window->id())
        return;
    std::visit(
        [&](const auto& request) {
            using T = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<T, AccessibilityInitialTree>)
                update_accessibility_tree(app, true);
            else if constexpr (std::is_same_v<T, AccessibilityDeactivated>)
                app.a11y_signature.clear();
            else
                perform_accessibility_action(app, request.request);
        },
        event.request);
}

void perform_accessibility_action(App& app, const platform::AccessRequest& request) {
    const std::optional<ui::UiItemKind> kind = a11y::item_for_node_id(request.target);
    if (!kind)
        return;
    model::Model& m = app.model;
    switch (request.action) {
    case AccessAction::Increment:
    case AccessAction::Decrement:
        if (kind->tag == ItemTag::Bpm)
            set_bpm(m, a11y::stepped_bpm(m.bpm, request.action));
        else if (kind->tag == ItemTag::Volume)
            set_volume(m, a11y::stepped_volume(m.volume, request.action));
        break;
    case AccessAction::SetValue:
        // A request without a value changes nothing, but still reaches the redraw below.
        if (!request.value)
            break;
        if (kind->tag == ItemTag::Bpm)
            set_bpm(m, a11y::bpm_from_value(*request.value, m.bpm));
        else if (kind->tag == ItemTag::Volume)
            set_volume(m, a11y::volume_from_value(*request.value, m.volume));
        break;
    case AccessAction::Click:
        // A click that found no item leaves here without asking for a redraw.
        if (!click(app, *kind))
            return;
        break;
    case AccessAction::Focus:
        app.frame.focus = request.target;
        break;
    }
    if (app.main_window)
        app.main_window->request_redraw();
}

} // namespace app

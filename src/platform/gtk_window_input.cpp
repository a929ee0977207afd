// GTK windows: keys, modifiers, the pointer, the wheel, focus and close requests become the loop's
// window events. The modifiers follow the state that every key, button, motion, scroll and crossing
// event carries.

#include "platform/gtk_window.h"

#include <utility>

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

} // namespace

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
    window->update_modifiers(modifier_bits(event->state));
    double scale = window->scale_factor();
    window->send(CursorMoved{event->x * scale, event->y * scale});
    window->send(MouseInput{button, event->type == GDK_BUTTON_PRESS});
    return TRUE;
}

gboolean GtkWindowImpl::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->update_modifiers(modifier_bits(event->state));
    double scale = window->scale_factor();
    window->send(CursorMoved{event->x * scale, event->y * scale});
    return TRUE;
}

gboolean GtkWindowImpl::on_enter(GtkWidget*, GdkEventCrossing* event, gpointer self) {
    static_cast<GtkWindowImpl*>(self)->update_modifiers(modifier_bits(event->state));
    return FALSE;
}

gboolean GtkWindowImpl::on_leave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->update_modifiers(modifier_bits(event->state));
    window->send(CursorLeft{});
    return FALSE;
}

gboolean GtkWindowImpl::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->update_modifiers(modifier_bits(event->state));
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
    // Keys and modifiers that change while another window has the keyboard are never reported
    // here: what is held is forgotten, and the next event's state tells the modifiers again.
    if (!event->in) {
        window->m_keys_down.clear();
        window->update_modifiers(0);
    }
    window->send(Focused{event->in != 0});
    return FALSE;
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // The program decides what a close request does; the window itself never closes.
    static_cast<GtkWindowImpl*>(self)->send(CloseRequested{});
    return TRUE;
}

} // namespace platform::gtk

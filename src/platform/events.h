#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace platform {

// Identifies a window among the events; 0 is no window.
struct WindowId {
    std::uint64_t value = 0;
    friend bool operator==(WindowId, WindowId) = default;
};

// Keys the program names; every other key arrives as its text.
enum class NamedKey : std::uint8_t {
    None,
    Space,
    Escape,
    Enter,
    Tab,
    Backspace,
    Delete,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Shift,
    Control,
    Alt,
    Super,
    Other,
};

// Keyboard modifier bits.
inline constexpr std::uint32_t MODIFIER_SHIFT = 0x4;
inline constexpr std::uint32_t MODIFIER_CTRL = 0x20;
inline constexpr std::uint32_t MODIFIER_ALT = 0x100;
inline constexpr std::uint32_t MODIFIER_SUPER = 0x800;

enum class MouseButton : std::uint8_t { Left, Right, Middle, Other };

struct FileDropped {
    std::filesystem::path path;
};
struct FileHovered {
    std::filesystem::path path;
};
struct HoveredFilesCancelled {};
struct Focused {
    bool focused = false;
};
// The logical key: a named key, or the character text the key produces (empty when none).
struct KeyboardInput {
    NamedKey named = NamedKey::None;
    std::string text;
    bool pressed = false;
    bool repeat = false;
};
struct ModifiersChanged {
    std::uint32_t modifiers = 0;
};
// Position in physical pixels from the window's top left.
struct CursorMoved {
    double x = 0;
    double y = 0;
};
// Vertical wheel amount, positive away from the user (lines or pixels).
struct MouseWheel {
    double delta_y = 0;
};
struct MouseInput {
    MouseButton button = MouseButton::Other;
    bool pressed = false;
};
struct RedrawRequested {};
struct CloseRequested {};
struct CursorLeft {};

using WindowEventKind =
    std::variant<FileDropped, FileHovered, HoveredFilesCancelled, Focused, KeyboardInput, ModifiersChanged,
                 CursorMoved, MouseWheel, MouseInput, RedrawRequested, CloseRequested, CursorLeft>;

struct WindowEvent {
    WindowId window;
    WindowEventKind kind;
};

// The loop started (first turn) or came back.
struct Resumed {};
// The loop handled the events of one turn and is about to sleep.
struct AboutToWait {};
// Events posted through an EventProxy are waiting; the handler takes them from its proxy.
struct UserEventsPosted {};

using LoopEvent = std::variant<Resumed, AboutToWait, WindowEvent, UserEventsPosted>;

} // namespace platform

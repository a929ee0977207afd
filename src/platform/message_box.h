#pragma once

#include <string>
#include <vector>

namespace platform {

enum class MessageKind { Info, Warning, Error, Question };

// The program's one message box: a title, a text and buttons with labels of the caller's.
struct MessageBoxSpec {
    std::string title = "Quillon";
    std::string text;
    // Shown under the text in a smaller type; empty for none.
    std::string secondary_text;
    // Left to right; at least one.
    std::vector<std::string> buttons = {"OK"};
    // The index of the button that Return presses.
    std::size_t default_button = 0;
    MessageKind kind = MessageKind::Info;
};

// UI thread: shows the box modally (a nested main loop runs meanwhile) and returns the label of
// the button pressed, or "" when the box was closed without one.
std::string run_message_box(const MessageBoxSpec& box);

// Any thread except the UI thread: posts a task that opens the box on the UI thread without
// blocking it, then waits for the answer, as run_message_box returns it.
std::string ask_message_box(const MessageBoxSpec& box);

} // namespace platform

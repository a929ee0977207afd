#pragma once
// Takes leaving the program: the save-as flow of the Audio, MIDI and Video buttons, the drag of a
// take file out of the window, and the modal episodes they hold the UI thread in.

#include "app/app.h"
#include "platform/drag_out.h"
#include "platform/message_box.h"
#include "platform/save_dialog.h"
#include "ui/items.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace app {

enum class TakeKind { Audio, Midi, Video };

// The save dialog's one filter of a kind: its name and extension.
struct TakeKindInfo {
    const char* filter_name;
    const char* extension;
};
TakeKindInfo take_kind_info(TakeKind kind);
// The kind of an export button; none for every other item.
std::optional<TakeKind> take_kind_of(ui::ItemTag tag);

// The system pieces the flows use; tests put stand-ins in.
struct TakeFileSystem {
    std::function<std::optional<std::filesystem::path>(const platform::SaveDialogSpec&)> save_dialog =
        platform::run_save_dialog;
    std::function<std::string(const platform::MessageBoxSpec&)> message_box = platform::run_message_box;
    std::function<platform::DragOutcome(platform::Window&, const std::filesystem::path&,
                                        std::span<const std::uint8_t>, int button)>
        drag = platform::drag_file_out;
};
TakeFileSystem& take_file_system();

// Sets modal_busy for one modal episode (a dialog, a message box, a drag). On every way out the
// episode is marked ended; modal_busy itself is cleared by end_modal_episodes once the events
// that queued up meanwhile have been handled, so that a focus loss the dialog caused does not hide
// the window after it closed.
class ModalGuard {
  public:
    explicit ModalGuard(App& app);
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

  private:
    App& m_app;
};

// UI thread, at the end of every loop turn (before the tick): clears modal_busy when a modal
// episode ended during the turn.
void end_modal_episodes(App& app);

// UI thread. The file of the kind, made now: "my beat.wav", "my beat.mid", or the take's video.
// None when it cannot be had now (no ready take, a write failure, the video still rendering).
std::optional<std::filesystem::path> produce_take_file(App& app, TakeKind kind);

// UI thread. Produces the file of the kind, asks for a place in the save dialog and copies it
// there; a failed copy is logged and told in the "Couldn't save" box. Without a file nothing is
// shown; a video that is still rendering is remembered as a pending save (video_save_pending), and
// the export's end calls this again.
void save_take_as(App& app, TakeKind kind);

// UI thread. Drags the one file out of the main window and returns once it has been dropped or
// the drag cancelled; the press in progress is then over. Without a main window nothing happens.
void drag_file_out(App& app, const std::filesystem::path& path);

// UI thread. The drag-out of the export button held now, once the press counts as dragged and no
// drag-out ran for it yet: produces the file and drags it. Without a file it does nothing, and the
// next move (or, for the video, the export's end) tries again.
void try_drag_out(App& app);

} // namespace app

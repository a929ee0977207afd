/*
 * Gets a take's audio, MIDI or video file made, then either copies it to a place picked in the
 * save dialog or hands it to a system drag. Both paths start at produce_take_file and stop there
 * when it gives no file. The dialogs, boxes and drags run under a ModalGuard, which shares two
 * flags in App with end_modal_episodes: one says an episode is on, the other that it may be
 * cleared at the end of the loop turn. The drag path also relies on app.pressed, which it resets
 * once the drag is over.
 */
#include "app/take_files.h"
#include "app/video.h"

#include "crash/log.h"
#include "export/export.h"

#include <fmt/format.h>
#include <system_error>

namespace app {
namespace {

// Asks before replacing a file the dialog did not ask about (the name got its extension here).
bool confirm_replace(const std::filesystem::path& target) {
    platform::MessageBoxSpec box;
    box.title = "Quillon";
    box.text = fmt::format("A file named “{}” already exists. Do you want to replace it?",
                           target.filename().string());
    box.secondary_text =
        fmt::format("The file already exists in “{}”. Replacing it will overwrite its contents.",
                    target.parent_path().filename().string());
    box.buttons = {"Cancel", "Replace"};
    // Index 0 is Cancel, so the default answer keeps the existing file.
    box.default_button = 0;
    box.kind = platform::MessageKind::Question;
    // The answer comes back as the button's label; any other text counts as a refusal.
    return take_file_system().message_box(box) == "Replace";
}

// Needs its own ModalGuard, as save_take_as has already left the dialog's scope when the copy
// fails. The log gets the full target path, the box only the suggested file name.
void report_failed_copy(App& app, const std::filesystem::path& target, const std::string& name,
                        const std::error_code& error) {
    crash::log(fmt::format("[save] {}: {}", target.string(), error.message()));
    platform::MessageBoxSpec box;
    box.title = "Couldn't save";
    box.text = fmt::format("{} wasn't saved: {}", name, error.message());
    box.kind = platform::MessageKind::Info;
    ModalGuard modal(app);
    take_file_system().message_box(box);
}

} // namespace

TakeKindInfo take_kind_info(TakeKind kind) {
    switch (kind) {
    case TakeKind::Audio:
        return {"WAV audio", "wav"};
    case TakeKind::Midi:
        return {"MIDI", "mid"};
    case TakeKind::Video:
        return {"MPEG-4 video", "mp4"};
    }
    return {"WAV audio", "wav"};
}

std::optional<TakeKind> take_kind_of(ui::ItemTag tag) {
    switch (tag) {
    case ui::ItemTag::Audio:
        return TakeKind::Audio;
    case ui::ItemTag::Midi:
        return TakeKind::Midi;
    case ui::ItemTag::Video:
        return TakeKind::Video;
    default:
        return std::nullopt;
    }
}

TakeFileSystem& take_file_system() {
    // Built on the first call and handed out by reference, so a function replaced in it stays
    // replaced for later calls.
    static TakeFileSystem system;
    return system;
}

ModalGuard::ModalGuard(App& app) : m_app(app) {
    m_app.modal_busy = true;
    // Takes back an end mark left by an earlier episode in the same turn. When a copy fails, the
    // save dialog's guard has just set it, and the error box must not count as ended while it is
    // open.
    m_app.modal_ending = false;
}

ModalGuard::~ModalGuard() {
    m_app.modal_ending = true;
}

void end_modal_episodes(App& app) {
    if (!app.modal_ending)
        return;
    app.modal_ending = false;
    app.modal_busy = false;
}

std::optional<std::filesystem::path> produce_take_file(App& app, TakeKind kind) {
    switch (kind) {
    case TakeKind::Audio:
        return exporting::write_take_wav(app.model);
    case TakeKind::Midi:
        return exporting::write_take_midi(app.model);
    case TakeKind::Video:
        return prepare_video_file(app);
    }
    return std::nullopt;
}

void save_take_as(App& app, TakeKind kind) {
    std::optional<std::filesystem::path> produced = produce_take_file(app, kind);
    if (!produced) {
        // The video's end reopens this flow.
        if (kind == TakeKind::Video && app.model.video_busy)
            app.model.video_save_pending = true;
        return;
    }
    const TakeKindInfo info = take_kind_info(kind);
    const std::string name = exporting::default_save_name(*produced);
    std::filesystem::path target;
    {
        ModalGuard modal(app);
        std::optional<std::filesystem::path> chosen =
            take_file_system().save_dialog({info.filter_name, info.extension, name});
        if (!chosen)
            return;
        target = exporting::with_extension(*chosen, info.extension);
        std::error_code ignored;
        // The dialog knew only the name as chosen, so a changed one is checked here.
        // symlink_status does not follow links, so a link whose target is gone still counts as an
        // existing file.
        if (target != *chosen && std::filesystem::exists(std::filesystem::symlink_status(target, ignored)) &&
            !confirm_replace(target))
            return;
    }
    if (auto copied = exporting::copy_file_replacing(*produced, target); !copied)
        report_failed_copy(app, target, name, copied.error());
}

void drag_file_out(App& app, const std::filesystem::path& path) {
    if (!app.main_window)
        return;
    {
        ModalGuard modal(app);
        std::vector<std::uint8_t> rgba = exporting::drag_image_rgba();
        // A failed encoding gives an empty image, and the drag goes ahead with that.
        std::vector<std::uint8_t> png =
            platform::encode_png_rgba(exporting::DRAG_IMAGE_SIZE, exporting::DRAG_IMAGE_SIZE, rgba)
                .value_or(std::vector<std::uint8_t>{});
        const int button = app.pressed.button == PressedItem::Button::Secondary ? 3 : 1;
        (void)take_file_system().drag(*app.main_window, path, png, button);
    }
    // The release that ends the gesture does nothing more.
    app.pressed = PressedItem{};
}

void try_drag_out(App& app) {
    PressedItem& press = app.pressed;
    if (!press.kind || !press.dragged || press.drag_out_started)
        return;
    std::optional<TakeKind> kind = take_kind_of(*press.kind);
    if (!kind)
        return;
    std::optional<std::filesystem::path> produced = produce_take_file(app, *kind);
    if (!produced)
        return;
    // Set only once a file exists, so a failed attempt can be repeated, and before the drag, so a
    // call made while it runs starts no second one.
    press.drag_out_started = true;
    drag_file_out(app, *produced);
}

} // namespace app

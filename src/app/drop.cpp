/*
 * Turns files dragged over the main window into drop marks, and dropped files into a pad's sound
 * or a new kit. Hover and drop look up the pad in the same way, from the items of the current
 * frame. The kit is built on its own thread, and its result comes back to the UI thread as a
 * posted task.
 */
#include "app/drop.h"

#include "app/pointer.h"
#include "app/user_sounds.h"
#include "kit_build/build.h"
#include "platform/thread.h"

#include <system_error>
#include <utility>

namespace app {
namespace {

// A folder that is itself no symbolic link.
bool is_real_folder(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder gives false, as does a path that
    // cannot be read.
    std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    return !error && std::filesystem::is_directory(status);
}

std::optional<std::uint64_t> pad_under_pointer(const App& app) {
    LogicalPoint p = cursor_position_logical(app);
    const ui::UiItem* item = ui::hit_test_tag(app.frame.items, ui::ItemTag::Pad, p.x, p.y);
    return item ? std::optional<std::uint64_t>(item->kind.pad) : std::nullopt;
}

} // namespace

void update_drop_hover(App& app) {
    if (app.hovered_paths.empty())
        return;
    model::Model& m = app.model;
    // One file over pad 4 marks pad 4; one file off the pads, two files or a folder mark the
    // window.
    bool kit = app.hovered_paths.size() > 1 || is_real_folder(app.hovered_paths.front());
    std::optional<std::uint64_t> pad = pad_under_pointer(app);
    m.drop_hover_window = kit || !pad;
    m.drop_hover_pad = kit ? std::nullopt : pad;
}

void cancel_drop_hover(App& app) {
    app.hovered_paths.clear();
    app.model.drop_hover_window = false;
    app.model.drop_hover_pad.reset();
}

void handle_dropped_paths(App& app) {
    // Empties the App's list, so the next tick does not handle the same drop again.
    std::vector<std::filesystem::path> paths = std::exchange(app.dropped_paths, {});
    cancel_drop_hover(app);
    if (paths.empty())
        return;
    std::optional<std::uint64_t> pad = pad_under_pointer(app);
    // When the pad does not take the file, the same path goes on to the kit build.
    if (pad && paths.size() == 1 && replace_pad_sound(app, *pad, paths.front()))
        return;
    (void)start_kit_build(app, std::move(paths));
}

bool start_kit_build(App& app, std::vector<std::filesystem::path> paths) {
    return platform::spawn_thread("kit", [paths = std::move(paths), proxy = app.proxy] {
        kit_build::build_kit_from_files(paths, [&proxy](KitResult result) {
            // A loop that has ended drops the result.
            proxy.post(TaskEvent{
                UiTask::from([result = std::move(result)](App& app, platform::EventLoop& loop) mutable {
                    on_user_sounds_imported(std::move(result), app, loop);
                })});
        });
    });
}

} // namespace app

#include "app/video.h"

#include "app/take_files.h"
#include "base/panic.h"
#include "crash/log.h"
#include "export/take_folder.h"
#include "platform/thread.h"
#include "text/layout.h"
#include "video/job.h"

#include <exception>
#include <mutex>
#include <system_error>

namespace app {
namespace {

// The "video" thread. The export runs on a font context of its own; whatever happens in it, the
// UI thread hears of the end, so that video_busy never stays set.
void video_export_thread(video::VideoJob job, Proxy proxy, video::TakeFolderMaker make_take_folder) {
    video::ExportResult result{std::nullopt, job.take_version};
    try {
        text::FontContext fonts = text::make_font_context();
        result.path = video::export_video(std::move(job), fonts, std::move(make_take_folder));
    } catch (const base::Panic&) {
        // Reported by the panic hook already.
    } catch (const std::exception& error) {
        base::report_panic(error.what());
    } catch (...) {
        base::report_panic("unknown exception in the video export");
    }
    // When the event loop has ended, the result is dropped.
    (void)proxy.post(
        TaskEvent{UiTask::from([result = std::move(result)](App& app, platform::EventLoop&) mutable {
            on_video_done(std::move(result), app);
        })});
}

bool file_still_there(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

video::VideoJob make_video_job(const App& app) {
    const model::Model& m = app.model;
    video::VideoJob job;
    job.events = m.take_events;
    job.length = video::video_take_length(m.take_events, m.loop_length);
    if (m.audio_control.shared) {
        std::lock_guard lock(m.audio_control.shared->pad_sounds_lock);
        job.sounds = m.audio_control.shared->pad_sounds;
    }
    job.pad_names = m.pad_names;
    job.theme = std::uint8_t(m.square_state.theme);
    job.slot_of = m.slot_of;
    job.keys = m.keys;
    job.volume = float(m.volume);
    job.progress = m.video_progress;
    job.take_version = m.take_version;
    return job;
}

std::optional<std::filesystem::path> prepare_video_file(App& app) {
    return prepare_video_file(app, [] { return exporting::new_take_folder(); });
}

std::optional<std::filesystem::path> prepare_video_file(App& app, video::TakeFolderMaker make_take_folder) {
    model::Model& m = app.model;
    if (m.video_file && m.video_file_version == m.take_version) {
        if (file_still_there(*m.video_file))
            return m.video_file;
        // Removed by the user or a cleaner since: make it again rather than offer a dead path.
        m.video_file.reset();
    }
    if (m.video_busy || m.record_state != model::RecordState::TakeReady)
        return std::nullopt;
    video::VideoJob job = make_video_job(app);
    m.video_busy = true;
    m.video_progress->store(0, std::memory_order_relaxed);
    if (!platform::spawn_thread(
            "video", [job = std::move(job), proxy = app.proxy, make = std::move(make_take_folder)]() mutable {
                video_export_thread(std::move(job), std::move(proxy), std::move(make));
            }))
        m.video_busy = false;
    return std::nullopt;
}

void on_video_done(video::ExportResult result, App& app) {
    model::Model& m = app.model;
    m.video_busy = false;
    if (!result.path) {
        crash::log("[video] not made");
        m.video_save_pending = false;
        return;
    }
    bool ready = false;
    if (result.take_version == m.take_version) {
        m.video_file = std::move(result.path);
        m.video_file_version = result.take_version;
        ready = m.record_state == model::RecordState::TakeReady;
    }
    // A video of an older take is dropped here; its file stays in its folder.
    if (std::exchange(m.video_save_pending, false) && ready)
        save_take_as(app, TakeKind::Video);

    const PressedItem& press = app.pressed;
    if (ready && press.kind == ui::ItemTag::Video && press.button == PressedItem::Button::Primary &&
        press.dragged && !press.drag_out_started) {
        if (std::optional<std::filesystem::path> path = prepare_video_file(app)) {
            app.pressed.drag_out_started = true;
            drag_file_out(app, *path);
        }
    }
}

} // namespace app

#pragma once
// The take's video on the UI thread: starting the export, its cached file, and its end.

#include "app/app.h"
#include "video/job.h"

#include <filesystem>
#include <optional>

namespace app {

// UI thread. The video of the current take when it is made and its file is still there; else,
// when no export runs and a take is ready, starts one on the "video" thread. None until the
// export's end (on_video_done) brings the file back.
std::optional<std::filesystem::path> prepare_video_file(App& app);
// The same with the folder the export's file goes into made by `make_take_folder`; the one above
// uses the program's own take folders.
std::optional<std::filesystem::path> prepare_video_file(App& app, video::TakeFolderMaker make_take_folder);

// UI thread, once per export: clears video_busy, keeps the file when it is of the current take,
// and carries on with a save asked for while it rendered or a drag of the Video button still held.
void on_video_done(video::ExportResult result, App& app);

// What an export of the App's current take is given, copied now.
video::VideoJob make_video_job(const App& app);

} // namespace app

#pragma once

#include "audio/control.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <system_error>

namespace model {

struct Model;

// Builds the Model at start-up, before any window exists (UI thread). In this order: creates the
// data folder and its "Sounds" folder, reads settings.json leniently (a file that does not parse
// is copied to "settings-damaged.json" through "settings-damaged.tmp"), removes old take folders under
// temp_folder's "Quillon Takes" (none when temp_folder is empty), decodes the nine kit sounds from kit_folder
// and the user's pad sounds and installs them on the audio side, applies the settings and hands tempo and
// volume to the audio side. The square starts at now_ms. Never fails: every problem falls back to a default.
Model load_model(audio::AudioControl audio_control, const std::filesystem::path& data_folder,
                 const std::filesystem::path& kit_folder, const std::filesystem::path& temp_folder,
                 double now_ms);

// load_model in parts, so that the start can go on while the sounds decode. begin_load_model does
// all but the sounds: the kit sounds, user sounds and their pad names stay empty or default, and
// the audio side's pads stay silent. start_decoding_sounds then starts decoding every sound, each
// on a thread of its own, and finish_load_model waits for them and installs them as load_model
// does (kit sounds by pad, then the user sounds that decode, by pad), starting the decodes itself
// when they have not been started. Once the sounds are installed both do nothing. UI thread.
Model begin_load_model(audio::AudioControl audio_control, const std::filesystem::path& data_folder,
                       const std::filesystem::path& kit_folder, const std::filesystem::path& temp_folder,
                       double now_ms);
void start_decoding_sounds(Model& model);
void finish_load_model(Model& model);
// Whether finish_load_model has installed the sounds (or there were none to wait for).
bool sounds_installed(const Model& model);

// Refreshes `stored` from the live fields and writes settings.json atomically through
// "settings.tmp" (UI thread). On failure the previous file is left as it was. A damaged
// settings.json whose copy could not be made at load is copied first; while that fails, the save
// fails and settings.json stays as it is.
std::expected<void, std::error_code> save_settings(Model& model);

// Removes every folder directly inside `takes_folder` whose last write lies strictly more than
// TAKE_FOLDER_MAX_AGE_SECS before `now` (and not after it), with its contents. Plain files stay;
// every failure leaves the entry alone and nothing is reported.
void remove_old_take_folders(const std::filesystem::path& takes_folder, std::filesystem::file_time_type now);

} // namespace model

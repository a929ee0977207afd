#pragma once
// User sounds on pads: a file dropped on one pad, a whole kit imported with its undo, and the
// clean-up of copies in the sounds folder that nothing refers to any more.

#include "app/app.h"
#include "audio/sound.h"
#include "kit/pad_kind.h"
#include "kit_build/build.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace app {

// The order in which the pads of an imported kit are played for the user to hear: Kick, Snare,
// Clap, 808, Rim, Shaker, Crash, Open hat, Hat.
inline constexpr std::array<std::uint64_t, 9> PREVIEW_ORDER = {6, 7, 8, 0, 5, 1, 2, 4, 3};
inline constexpr double PREVIEW_STEP_MS = 140;

// What a kit drop chose for each kind that got a sound (built on the "kit" thread).
using KitCandidate = kit_build::KitCandidate;
using KitResult = kit_build::KitResult;

// Eight upper-case hexadecimal digits from one xorshift step of the clock (names of copied sounds
// and take folders). Any thread. Two calls within the same 100 ns give the same text.
std::string random_u32_text();
// The same from a given Unix time in nanoseconds (taken in 100-ns steps).
std::string random_u32_text_at(std::uint64_t unix_nanoseconds);

// The name of a pad's copy in the sounds folder: "<pad>-<random>.<extension>".
std::string sound_copy_name(std::uint64_t pad, std::string_view extension);

// UI thread: a single sound file dropped on a pad. Copies it into the sounds folder, installs it,
// names the pad after the file and plays it. False, with nothing changed, when the path is a
// folder, has no sound extension, does not decode or cannot be copied (the caller hands it to the
// kit builder then). The pad's previous copy is deleted: this replacement is not undoable.
bool replace_pad_sound(App& app, std::uint64_t pad, const std::filesystem::path& path);

// UI thread: installs the sounds of a kit drop, keeping the state before it for undo, and queues
// the previews. An empty result does nothing.
void on_user_sounds_imported(KitResult result, App& app, platform::EventLoop& event_loop);

// UI thread: the sound half of undo: puts back the user sounds and names from before the last kit
// import. Nothing without a snapshot; there is no redo.
void undo_sounds(App& app);

// UI thread: deletes the copies of old_map that neither the user sounds nor the snapshot refer to.
// Errors are ignored.
void remove_unused_sound_files(App& app, const std::map<std::uint64_t, model::UserSound>& old_map);

// UI thread: gives a pad its built-in sound and name back, deleting its copy (a pad reset).
// Nothing when the pad has no user sound.
void put_back_kit_sound(App& app, std::uint64_t pad);

} // namespace app

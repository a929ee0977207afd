/*
 * Gives pads the user's own sounds, imports whole kits and undoes an import. A user sound lives as
 * a copy in m.sounds_folder, named by its entry in m.user_sounds; that entry, the pad's name and
 * the sound on the audio side have to change together. An import first stores the previous entries
 * and names in m.sound_snapshot, which undo_sounds takes back. Copies left over from an import or
 * its undo are removed by comparing file names with those still referenced.
 */
#include "app/user_sounds.h"

#include "app/input.h"
#include "app/input_text.h"
#include "audio/control.h"
#include "base/utf8.h"
#include "kit/sound_names.h"
#include "model/settings.h"
#include "square/rng.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <set>
#include <system_error>
#include <utility>

namespace app {
namespace {

namespace fs = std::filesystem;

// Failure is ignored, so a copy that is already missing counts as deleted.
void delete_copy(const model::Model& m, const std::string& file) {
    std::error_code ignored;
    fs::remove(m.sounds_folder / file, ignored);
}

// Any failure comes back as false rather than an exception; an existing file of the same name is
// overwritten.
bool copy_into_sounds(const model::Model& m, const fs::path& from, const std::string& name) {
    std::error_code error;
    fs::copy_file(from, m.sounds_folder / name, fs::copy_options::overwrite_existing, error);
    return !error;
}

// A path that cannot be examined counts as no folder, which leaves the decision to the caller's
// later checks.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error) && !error;
}

// The extension of a file as lower-case text; empty when missing or not UTF-8.
std::string lower_extension(const fs::path& path) {
    std::string extension = path.extension().native();
    if (extension.empty())
        return {};
    // Drops the leading dot that extension() includes: "Kick.WAV" gives ".WAV", then "wav".
    extension.erase(0, 1);
    return base::is_valid_utf8(extension) ? lower_text(extension) : std::string();
}

// The extension of a kit candidate's copy: the text after the last dot of the file name when the
// dot is not the name's first character and the text is UTF-8, else "wav"; in lower case.
std::string kit_copy_extension(const fs::path& path) {
    std::string name = path.filename().native();
    std::size_t dot = name.rfind('.');
    // A name such as ".wav" has its only dot at position 0 and so gets the default.
    if (dot == std::string::npos || dot == 0)
        return "wav";
    std::string extension = name.substr(dot + 1);
    return base::is_valid_utf8(extension) ? lower_text(extension) : "wav";
}

// Installs a pad's sound on the audio side (none while the program runs without one, in tests).
void install(const model::Model& m, std::uint64_t pad, std::optional<audio::Sound> sound) {
    if (m.audio_control.shared)
        audio::set_pad_sound(m.audio_control, pad, std::move(sound));
}

std::string default_name(std::uint64_t pad) {
    return std::string(kit::pad_info(pad).display_name);
}

} // namespace

std::string random_u32_text_at(std::uint64_t unix_nanoseconds) {
    // Rounds down to 100 ns and adds 1, so 1234 becomes 1201. The seed is never 0, a state
    // xorshift cannot leave; two calls within the same 100 ns give the same text.
    square::XorShift64 generator{unix_nanoseconds / 100 * 100 + 1};
    std::uint64_t x = generator.next();
    // The top 53 bits fit a double exactly and become a fraction below 1, which is scaled to 32
    // bits. An x of 2^63 gives 0.5, then 2147483647.5, printed as 7FFFFFFF.
    double u = std::clamp(double(x >> 11) * 0x1p-53 * 4294967295.0, 0.0, 4294967295.0);
    return fmt::format("{:08X}", std::uint32_t(u));
}

std::string random_u32_text() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A clock set before 1970 counts as 0 instead of wrapping to a huge unsigned value.
    return random_u32_text_at(std::uint64_t(std::max<std::int64_t>(nanoseconds, 0)));
}

std::string sound_copy_name(std::uint64_t pad, std::string_view extension) {
    return fmt::format("{}-{}.{}", pad, random_u32_text(), extension);
}

// Returns false with the model unchanged if the path is a folder, the extension is not audio, or
// decoding or copying fails.
bool replace_pad_sound(App& app, std::uint64_t pad, const fs::path& path) {
    model::Model& m = app.model;
    if (is_folder(path))
        return false;
    std::string extension = lower_extension(path);
    if (!kit::is_audio_extension(extension))
        return false;
    // Decoding comes before copying, so a file that cannot be played never enters the sounds
    // folder.
    auto sound = audio::decode_sound_file(path, audio::PAD_DECODE_SECONDS);
    if (!sound)
        return false;
    std::string name = sound_copy_name(pad, extension);
    if (!copy_into_sounds(m, path, name))
        return false;
    // The old copy goes only after the new one is in place; a failed copy leaves the pad's present
    // sound intact.
    if (auto old = m.user_sounds.find(pad); old != m.user_sounds.end())
        delete_copy(m, old->second.file);

    // Name and note come from the user's path, since the copy's generated name says nothing about
    // the sound.
    kit::PadName pad_name = kit::pad_name_for_file(path);
    m.user_sounds.insert_or_assign(pad, model::UserSound{name, pad_name.name, pad_name.note});
    m.pad_names[pad] = pad_name.name;
    install(m, pad, std::move(*sound));
    (void)model::save_settings(m);
    // Played after install, so that the new sound is the one heard.
    trigger_pad(app, pad, false, INPUT_VELOCITY);
    return true;
}

void on_user_sounds_imported(KitResult result, App& app, platform::EventLoop&) {
    model::Model& m = app.model;
    // An empty result returns before the snapshot is touched, so the previous import can still be
    // undone.
    if (result.empty())
        return;
    // The previous import can no longer be undone: copies only it referred to go now.
    if (auto retired = std::exchange(m.sound_snapshot, std::nullopt))
        remove_unused_sound_files(app, retired->user_sounds);
    // Taken before the loop overwrites entries and names, so it holds the state from before this
    // import.
    m.sound_snapshot = model::SoundSnapshot{m.user_sounds, m.pad_names};
    m.dropped_take_undoable = false;

    std::array<bool, model::PAD_COUNT> imported{};
    for (auto& [kind, candidate] : result) {
        std::uint64_t pad = std::uint64_t(kind);
        if (pad >= model::PAD_COUNT)
            continue;
        // A failed copy skips this pad alone: its old sound stays, and the other candidates go on.
        std::string name = sound_copy_name(pad, kit_copy_extension(candidate.path));
        if (!copy_into_sounds(m, candidate.path, name))
            continue;
        install(m, pad, std::move(candidate.sound));
        // The older copy stays: the snapshot still refers to it.
        m.user_sounds.insert_or_assign(
            pad, model::UserSound{name, default_name(pad), kit::pad_info(pad).general_midi_note});
        m.pad_names[pad] = default_name(pad);
        imported[pad] = true;
    }
    (void)model::save_settings(m);

    double t0 = now_ms();
    int k = 0;
    // k advances only for imported pads, so three of them play at t0, t0 + PREVIEW_STEP_MS and t0
    // + 2 * PREVIEW_STEP_MS with no gap for the rest.
    for (std::uint64_t pad : PREVIEW_ORDER)
        if (imported[pad])
            m.previews.push_back({t0 + k++ * PREVIEW_STEP_MS, pad});
    // Keeps tick running with the window hidden; otherwise the queued previews would wait.
    m.animating = true;
}

void undo_sounds(App& app) {
    model::Model& m = app.model;
    // Taking the snapshot out makes a second undo do nothing and stops it counting as a reference
    // in the clean-up below.
    auto snapshot = std::exchange(m.sound_snapshot, std::nullopt);
    if (!snapshot)
        return;
    auto old = std::exchange(m.user_sounds, std::move(snapshot->user_sounds));
    m.pad_names = std::move(snapshot->pad_names);
    for (std::uint64_t pad = 0; pad < model::PAD_COUNT; ++pad) {
        // A copy that no longer decodes gives its pad the built-in sound; its entry and name stay.
        std::optional<audio::Sound> sound = m.kit_sounds[pad];
        if (auto entry = m.user_sounds.find(pad); entry != m.user_sounds.end())
            if (auto decoded =
                    audio::decode_sound_file(m.sounds_folder / entry->second.file, audio::PAD_DECODE_SECONDS))
                sound = std::move(*decoded);
        install(m, pad, std::move(sound));
    }
    (void)model::save_settings(m);
    // Must follow the restore: if an import replaced file A with B, the map names A again, so B is
    // deleted and A kept.
    remove_unused_sound_files(app, old);
}

// Deletes the files of old_map that neither the current map nor the snapshot names. Callers that
// retire a snapshot must clear it first, or it would protect its own files.
void remove_unused_sound_files(App& app, const std::map<std::uint64_t, model::UserSound>& old_map) {
    const model::Model& m = app.model;
    std::set<std::string> referenced;
    for (const auto& [pad, sound] : m.user_sounds)
        referenced.insert(sound.file);
    if (m.sound_snapshot)
        for (const auto& [pad, sound] : m.sound_snapshot->user_sounds)
            referenced.insert(sound.file);
    for (const auto& [pad, sound] : old_map)
        if (!referenced.contains(sound.file))
            delete_copy(m, sound.file);
}

void put_back_kit_sound(App& app, std::uint64_t pad) {
    model::Model& m = app.model;
    auto entry = m.user_sounds.find(pad);
    if (entry == m.user_sounds.end())
        return;
    // The file name is read from the entry, so the copy is deleted before the erase invalidates
    // the iterator.
    delete_copy(m, entry->second.file);
    m.user_sounds.erase(entry);
    m.pad_names[pad] = default_name(pad);
    install(m, pad, m.kit_sounds[pad]);
}

} // namespace app

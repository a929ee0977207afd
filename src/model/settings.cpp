#include "model/settings.h"

#include "base/trace.h"
#include "base/utf8.h"
#include "crash/log.h"

#include "model/file_io.h"
#include "model/model.h"
#include "model/parallel_decode.h"

#include <algorithm>
#include <string_view>

namespace model {

namespace {

namespace fs = std::filesystem;

// The one character of a UTF-8 text of exactly one Unicode scalar value. Texts read from JSON are
// valid UTF-8, so the lead byte gives the length.
std::optional<char32_t> single_character(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() != length)
        return std::nullopt;
    if (length == 1)
        return char32_t(lead);
    char32_t value = char32_t(lead & (0x7F >> length));
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | char32_t(static_cast<unsigned char>(text[i]) & 0x3F);
    return value;
}

void apply_slot_of(Model& model, const std::vector<std::uint64_t>& stored) {
    if (stored.size() != PAD_COUNT)
        return;
    std::vector<std::uint64_t> sorted = stored;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < PAD_COUNT; ++i)
        if (sorted[i] != i)
            return;
    std::copy(stored.begin(), stored.end(), model.slot_of.begin());
    for (std::size_t pad = 0; pad < PAD_COUNT; ++pad)
        model.square_state.pad_cells[pad] = int(model.slot_of[pad]);
}

// Only the one-character texts count; nine of them that all differ replace the defaults.
void apply_keys(Model& model, const std::vector<std::string>& stored) {
    std::vector<char32_t> keys;
    for (const std::string& text : stored)
        if (std::optional<char32_t> key = single_character(text))
            keys.push_back(*key);
    if (keys.size() != PAD_COUNT)
        return;
    std::vector<char32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return;
    std::copy(keys.begin(), keys.end(), model.keys.begin());
}

} // namespace

// The sound files a start decodes: the nine kit files, then the user sounds of the stored pads
// 0..8 in ascending pad order. They are decoded at once, on threads of their own.
struct StartSounds {
    std::vector<fs::path> files;
    std::optional<ParallelDecode> decode;           // once started
    std::vector<std::uint64_t> user_pads;           // the pad of each user sound's file, after the kit's
    std::map<std::uint64_t, UserSound> user_sounds; // as read from settings.json
};

namespace {

StartSounds list_start_sounds(const fs::path& kit_folder, const fs::path& sounds_folder,
                              const Stored& stored) {
    std::vector<fs::path> files;
    for (std::size_t pad = 0; pad < PAD_COUNT; ++pad)
        files.push_back(kit::kit_file(kit_folder, pad));
    std::vector<std::uint64_t> user_pads;
    if (stored.user_sounds)
        for (const auto& [pad, sound] : *stored.user_sounds)
            if (pad < PAD_COUNT) {
                files.push_back(sounds_folder / sound.file);
                user_pads.push_back(pad);
            }
    return {std::move(files), std::nullopt, std::move(user_pads),
            stored.user_sounds.value_or(std::map<std::uint64_t, UserSound>())};
}

// A user sound stays only when its file decodes; one that is gone or broken is forgotten (the pad
// keeps its kit sound and name) and leaves the file at the next save. Installed in ascending pad
// order, after the kit sounds.
void apply_user_sounds(Model& model, StartSounds& sounds) {
    for (std::size_t i = 0; i < sounds.user_pads.size(); ++i) {
        const std::uint64_t pad = sounds.user_pads[i];
        auto decoded = sounds.decode->take(PAD_COUNT + i);
        if (!decoded)
            continue;
        if (model.audio_control.shared)
            audio::set_pad_sound(model.audio_control, pad, std::move(*decoded));
        const UserSound& sound = sounds.user_sounds.at(pad);
        model.pad_names[pad] = sound.name;
        model.user_sounds.insert_or_assign(pad, sound);
    }
}

// The built-in sound of each pad, installed on the audio side in pad order; a file that does not
// decode leaves its pad silent.
audio::PadSounds load_kit_sounds(const audio::AudioControl& audio_control, StartSounds& start_sounds) {
    audio::PadSounds sounds;
    for (std::size_t pad = 0; pad < PAD_COUNT; ++pad) {
        if (auto sound = start_sounds.decode->take(pad))
            sounds[pad] = std::move(*sound);
        if (audio_control.shared)
            audio::set_pad_sound(audio_control, pad, sounds[pad]);
    }
    return sounds;
}

// Each stored value replaces its default only when it is there; out-of-range values are clamped
// or dropped. The user sounds follow once they are decoded (finish_load_model).
void apply_stored(Model& model) {
    const Stored& stored = model.stored;
    if (stored.bpm)
        model.bpm = std::clamp(*stored.bpm, 60, 200);
    if (stored.quantize)
        model.quantize = *stored.quantize;
    if (stored.volume)
        model.volume = std::clamp(*stored.volume, 0.0, 1.0);
    if (stored.wide)
        model.wide = *stored.wide;
    if (stored.show_in_dock)
        model.show_in_dock = *stored.show_in_dock;
    if (stored.theme)
        if (std::optional<square::SquareTheme> theme = square::theme_from_name(*stored.theme))
            square::set_square_theme(model.square_state, *theme);
    if (stored.slot_of)
        apply_slot_of(model, *stored.slot_of);
    if (stored.keys)
        apply_keys(model, *stored.keys);
    if (stored.midi_learned)
        for (const auto& [note, pad] : *stored.midi_learned)
            if (note >= 0 && note <= 127 && pad < PAD_COUNT)
                model.midi_learned.insert_or_assign(note, pad);
}

void refresh_stored(Model& model) {
    Stored& stored = model.stored;
    stored.bpm = model.bpm;
    stored.quantize = model.quantize;
    stored.volume = model.volume;
    stored.wide = model.wide;
    stored.show_in_dock = model.show_in_dock;
    stored.theme = std::string(square::theme_name(model.square_state.theme));
    stored.slot_of = std::vector<std::uint64_t>(model.slot_of.begin(), model.slot_of.end());
    if (model.keys == DEFAULT_KEYS) {
        stored.keys.reset();
    } else {
        stored.keys.emplace();
        for (char32_t key : model.keys)
            stored.keys->push_back(base::utf8_of(key));
    }
    stored.midi_learned = model.midi_learned;
    stored.user_sounds = model.user_sounds;
}

// Keeps the text of a settings.json that did not parse as settings-damaged.json, written and
// renamed as the settings file itself is. A failure is logged.
bool keep_damaged_copy(const fs::path& data_folder, std::string_view text) {
    if (std::expected<void, std::error_code> written =
            write_file_atomically(data_folder / "settings-damaged.json", text);
        !written) {
        crash::log("[settings] couldn't keep a copy of the damaged settings.json: " +
                   written.error().message());
        return false;
    }
    return true;
}

// A file that cannot be read counts as no file. One that is not JSON is kept aside as
// "settings-damaged.json" (unless it is empty) and the defaults are used; while that copy could
// not be made, `damaged` holds the text.
Stored read_settings_file(const fs::path& data_folder, std::optional<std::string>& damaged) {
    std::optional<std::string> text = read_whole_file(data_folder / "settings.json");
    if (!text)
        return {};
    if (std::optional<Stored> stored = read_stored(*text))
        return *stored;
    if (!text->empty() && !keep_damaged_copy(data_folder, *text))
        damaged = std::move(*text);
    return {};
}

} // namespace

Model begin_load_model(audio::AudioControl audio_control, const fs::path& data_folder,
                       const fs::path& kit_folder, const fs::path& temp_folder, double now_ms) {
    std::error_code ignored;
    fs::create_directories(data_folder, ignored);
    fs::path sounds_folder = data_folder / "Sounds";
    fs::create_directories(sounds_folder, ignored);

    std::optional<std::string> damaged;
    Stored stored = read_settings_file(data_folder, damaged);
    base::trace_startup("settings read");
    // Decoding has no effect of its own, so every file decodes at once, alongside the rest of the
    // start (start_decoding_sounds); finish_load_model installs the sounds in their order: the
    // kit's by pad, then the user's by pad.
    StartSounds sounds = list_start_sounds(kit_folder, sounds_folder, stored);
    if (!temp_folder.empty())
        remove_old_take_folders(temp_folder / "Quillon Takes", fs::file_time_type::clock::now());

    Model model;
    model.audio_control = std::move(audio_control);
    model.stored = std::move(stored);
    model.data_folder = data_folder;
    model.damaged_settings = std::move(damaged);
    model.sounds_folder = sounds_folder;
    model.square_state = square::new_square_state(now_ms, square::clock_seed());
    model.overlay.confetti_rng = square::seeded_xorshift(square::clock_seed());
    model.start_sounds = std::make_shared<StartSounds>(std::move(sounds));
    apply_stored(model);
    set_audio_bpm(model.audio_control, model.bpm);
    apply_volume(model);
    return model;
}

void start_decoding_sounds(Model& model) {
    if (!model.start_sounds || model.start_sounds->decode)
        return;
    StartSounds& sounds = *model.start_sounds;
    sounds.decode.emplace(std::move(sounds.files), audio::PAD_DECODE_SECONDS);
}

void finish_load_model(Model& model) {
    start_decoding_sounds(model);
    if (!model.start_sounds)
        return;
    StartSounds& sounds = *model.start_sounds;
    model.kit_sounds = load_kit_sounds(model.audio_control, sounds);
    apply_user_sounds(model, sounds);
    model.start_sounds.reset();
}

bool sounds_installed(const Model& model) {
    return !model.start_sounds;
}

Model load_model(audio::AudioControl audio_control, const fs::path& data_folder, const fs::path& kit_folder,
                 const fs::path& temp_folder, double now_ms) {
    Model model = begin_load_model(std::move(audio_control), data_folder, kit_folder, temp_folder, now_ms);
    finish_load_model(model);
    return model;
}

std::expected<void, std::error_code> save_settings(Model& model) {
    if (model.damaged_settings) {
        if (!keep_damaged_copy(model.data_folder, *model.damaged_settings))
            return std::unexpected(std::make_error_code(std::errc::io_error));
        model.damaged_settings.reset();
    }
    refresh_stored(model);
    return write_file_atomically(model.data_folder / "settings.json", write_stored(model.stored));
}

void remove_old_take_folders(const fs::path& takes_folder, fs::file_time_type now) {
    std::error_code error;
    fs::directory_iterator entries(takes_folder, error);
    if (error)
        return;
    const auto max_age = std::chrono::seconds(TAKE_FOLDER_MAX_AGE_SECS);
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error)
            return;
        const fs::directory_entry& entry = *it;
        std::error_code entry_error;
        fs::file_time_type written = entry.last_write_time(entry_error);
        if (entry_error || written > now || now - written <= max_age)
            continue;
        if (!entry.is_directory(entry_error) || entry_error)
            continue;
        fs::remove_all(entry.path(), entry_error);
    }
}

} // namespace model

// The program's live data: the Model, the stored settings and settings.json.
#pragma once

#include "audio/control.h"
#include "audio/sound.h"
#include "kit/pad_kind.h"
#include "model/audio_settings.h"
#include "model/overlay_state.h"
#include "model/settings.h"
#include "model/stored.h"
#include "model/take_event.h"
#include "square/square.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model {

inline constexpr std::size_t PAD_COUNT = kit::PAD_COUNT;

// The key of each grid cell 0..8 (cell = column + 3 × row).
inline constexpr std::array<char32_t, PAD_COUNT> DEFAULT_KEYS = {U'Q', U'W', U'E', U'A', U'S',
                                                                 U'D', U'Z', U'X', U'C'};

// The square's themes by index, as settings.json names them.
inline constexpr std::array<const char*, 8> THEME_NAMES = {"Ripples", "Face",     "Runner",  "Fireworks",
                                                           "Stars",   "Fighters", "Drummer", "Aquarium"};

// Exported take folders older than this are removed at start.
inline constexpr std::int64_t TAKE_FOLDER_MAX_AGE_SECS = 86400;

// The display name of each pad, in pad order.
inline std::array<std::string, PAD_COUNT> default_pad_names() {
    std::array<std::string, PAD_COUNT> names;
    for (std::size_t pad = 0; pad < PAD_COUNT; ++pad)
        names[pad] = std::string(kit::pad_info(pad).display_name);
    return names;
}

// The undo state of the last kit import: the user sounds and pad names as they were before it.
struct SoundSnapshot {
    std::map<std::uint64_t, UserSound> user_sounds;
    std::array<std::string, PAD_COUNT> pad_names;
};

// A pad to play at a later now_ms time (the previews of an imported kit).
struct PreviewTrigger {
    double time_ms = 0;
    std::uint64_t pad = 0;
};

// A note a pad just learned, shown on the pad until `until_ms`.
struct LearnedFeedback {
    std::uint64_t pad = 0;
    std::int32_t note = 0;
    double until_ms = 0;
};

struct StartSounds;

// The program's live data, built once by load_model and owned by the App on the UI thread.
// Times whose names end in _ms are on the program's now_ms clock; frames are sample frames of the
// current audio engine.
struct Model {
    // Settings that are saved. `stored` is only the staging record of the file: after loading it
    // holds the values as read, and save_settings refreshes it from the live fields.
    Stored stored;
    std::int32_t bpm = 120; // always 60..200
    bool quantize = true;
    double volume = 0.7; // 0..1; muting is separate
    bool wide = false;
    bool show_in_dock = true;
    std::array<std::uint64_t, PAD_COUNT> slot_of = {0, 1, 2, 3, 4, 5, 6, 7, 8}; // pad → cell, a permutation
    std::array<char32_t, PAD_COUNT> keys = DEFAULT_KEYS;                        // cell → key, all differ
    std::map<std::int32_t, std::uint64_t> midi_learned;                         // note 0..127 → pad 0..8
    std::map<std::uint64_t, UserSound> user_sounds;                             // pad 0..8 → its sound

    // Sounds and folders. Each pad's built-in sound is kept to put a pad back (reset, undo).
    audio::AudioControl audio_control;
    audio::PadSounds kit_sounds;
    std::array<std::string, PAD_COUNT> pad_names = default_pad_names();
    std::filesystem::path data_folder;
    std::filesystem::path sounds_folder;
    // The text of a settings.json that did not parse, while settings-damaged.json does not hold it
    // yet: no save replaces the user's only copy until the copy has been made.
    std::optional<std::string> damaged_settings;
    std::optional<SoundSnapshot> sound_snapshot;
    std::vector<PreviewTrigger> previews;
    // The sounds still decoding after begin_load_model, until finish_load_model installs them.
    std::shared_ptr<StartSounds> start_sounds;

    // Square, drawing and timing.
    // The square display; its theme is the saved "theme" and its pad cells follow slot_of.
    square::SquareState square_state;
    // What the display's overlays remember between frames.
    OverlayState overlay;
    double theme_change_ms = -9999;
    std::array<double, PAD_COUNT> pad_hit_ms = {-9999, -9999, -9999, -9999, -9999,
                                                -9999, -9999, -9999, -9999};
    double volume_change_ms = -1e9;
    std::uint8_t previous_layout = 2; // 0 tall, 1 wide, 2 none
    double layout_switch_ms = 0;

    // MIDI learn.
    std::optional<std::uint64_t> learn_pad;
    double learn_deadline_ms = 0;
    std::optional<LearnedFeedback> learned_feedback;
    // Each pad's learned note (the highest when it has several); recomputed with the note map.
    std::array<std::optional<std::int32_t>, PAD_COUNT> learned_notes;

    // The take.
    RecordState record_state = RecordState::Idle;
    std::vector<TakeEvent> take_events;
    std::vector<TakeEvent> pre_roll;
    std::vector<TakeEvent> raw_take;
    std::vector<TakeEvent> dropped_take;
    bool dropped_take_undoable = false;
    std::int32_t take_bpm = 120;
    double loop_length = 0; // seconds
    double raw_length = 0;  // seconds
    std::int64_t record_start_frame = 0;
    std::int64_t count_in_earliest_frame = 0;
    std::int64_t last_beat_seen = 0;
    bool start_frame_known = false;
    std::int32_t count_in_digit = 0;
    double count_in_digit_ms = -9999;
    double last_beat_ms = -9999;
    std::int64_t recorded_seconds = 0;
    bool playing = false;
    std::int64_t playback_start_frame = 0;
    std::int64_t loop_index = 0;
    std::uint64_t play_generation = 0;
    std::uint64_t take_version = 0;

    // Video export.
    std::optional<std::filesystem::path> video_file;
    std::uint64_t video_file_version = 0;
    bool video_busy = false;
    bool video_save_pending = false;
    // The running export's progress in per mille, shared with the export (video::VideoProgress).
    std::shared_ptr<std::atomic<std::uint32_t>> video_progress =
        std::make_shared<std::atomic<std::uint32_t>>(0);

    // Flags shared by input, drawing and the window.
    bool metronome = false; // not saved
    bool muted = false;     // not saved
    bool volume_drag = false;
    bool pinned = false;
    bool lit = false;
    bool visible = false;
    bool drop_hover_window = false;
    std::optional<std::uint64_t> drop_hover_pad;
    bool animating = false;
};

} // namespace model

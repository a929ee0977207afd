// The real-time mixing engine: pad samples, 48 voices, clicks, command and hit rings, the MIDI note map.
#pragma once

// A self-contained module with a flat interface of plain integers, floats and pointers. It uses the
// C++ standard library only. Who may call what:
//
//   // real-time   the thread that renders the core: the output callback, or the mixdown's own thread
//                  for a private core. Allocates nothing, locks nothing, makes no system call.
//   // UI thread   the single producer of a core's UI command ring and the consumer of its hit ring.
//   // MIDI        any MIDI input callback thread; several may call at once.
//   // any thread  atomic stores and loads only.
//
// Samples and cores handed to the engine must outlive every render that may read them: a sample taken
// back by engine_set_pad_sample is freed only once engine_sample_released says the render can no
// longer reach it, a core only once no thread renders it any more; never by the rendering thread.

#include <cstdint>

namespace engine {

inline constexpr int PAD_COUNT = 9;
inline constexpr int ENGINE_VOICES = 48;
inline constexpr int COMMAND_RING_SLOTS = 512;
inline constexpr int HIT_RING_SLOTS = 1024;
inline constexpr int MAX_SCHEDULED_HITS = 2048;
inline constexpr double ACCENT_CLICK_HZ = 1500.0;
inline constexpr double BEAT_CLICK_HZ = 1100.0;
inline constexpr std::uint8_t NO_PAD = 255;

// Pads are indexed 0..8 in pad-kind order; these two take part in the choke.
inline constexpr int HAT_PAD = 3;
inline constexpr int OPEN_HAT_PAD = 4;

// midi_note_on results besides a pad.
inline constexpr std::int32_t MIDI_NOT_MAPPED = -1;
inline constexpr std::int32_t MIDI_BLOCKED = -2;

// The engine's state block for one sample rate: rings, voices, schedule, clicks. Opaque to callers.
struct EngineCore;
// One pad or click sample as the engine plays it: two owned float channels and a frame count.
struct EngineSample;

// --- Life cycle and samples -------------------------------------------------------------------------

// Any thread (the audio-control thread, the mixdown). A new core for `rate` Hz (positive and finite),
// owned by the caller: transport stopped, volume 0.7, 120 bpm, metronome off, no pad samples.
// Throws std::bad_alloc when memory runs out.
EngineCore* engine_new(double rate);

// Retire thread, once nothing can render the core any more. Clears the MIDI core when it is this one,
// then frees the installed pad samples, the clicks and the core. Null does nothing.
void engine_free(EngineCore* core);

// real-time: renders n frames (0 or more) into left and right, which are overwritten. Takes the queued
// commands, starts due scheduled hits and transport clicks, mixes the voices, ramps the master volume,
// soft-clips and advances the clock.
void engine_render(EngineCore* core, float* left, float* right, std::int32_t n);

// Any thread. The rate the core was made for.
double engine_sample_rate(const EngineCore* core);

// Any thread. A new sample owned by the caller, copying `frames` floats of left and of right (left again
// when right is null). Frames 0 or less gives an empty sample that never sounds. Throws std::bad_alloc
// when memory runs out.
EngineSample* sample_new(const float* left, const float* right, std::int32_t frames);

// Any thread. The sample's frame count; 0 for null.
std::int32_t sample_frames(const EngineSample* sample);

// Retire thread. Frees the sample; null does nothing.
void sample_free(EngineSample* sample);

// UI thread or audio-control thread. Installs `sample` (or none) on pad 0..8 and returns what the slot
// held, which the caller owns again and frees only once engine_sample_released allows it. For a pad
// above 8 nothing changes and `sample` comes back. The core owns an installed sample.
EngineSample* engine_set_pad_sample(EngineCore* core, std::uint32_t pad, EngineSample* sample);

// Any thread. Blocks rendered since the core was made; read right after engine_set_pad_sample, it
// dates the swap for engine_sample_released.
std::int64_t engine_blocks_rendered(const EngineCore* core);

// Any thread, while the core lives. 1 once the render can no longer reach `sample`, taken off a pad
// of this core when engine_blocks_rendered read `blocks_at_swap`: a block begun after the swap has
// ended and no voice held the sample at the end of the latest block. 0 until then, also for as long
// as nothing renders the core.
std::int32_t engine_sample_released(const EngineCore* core, const EngineSample* sample,
                                    std::int64_t blocks_at_swap);

// Audio-control thread, before a stream starts rendering the core. The pad hits and scheduled hits
// queued on the UI and MIDI rings until now were played while nothing rendered: the next render drops
// them, so that they do not all sound at once in its first block. Transport and schedule commands,
// and everything queued later, still apply.
void engine_drop_queued_hits(EngineCore* core);

// --- Commands on the UI ring (UI thread only; a full ring drops the command silently) ------------------

// Queues a pad hit; nothing for a pad above 8. Returns the pad either way.
std::uint32_t engine_trigger(EngineCore* core, std::uint32_t pad, float gain, std::int32_t velocity);
// Queues a pad hit with gain 1 and velocity 100.
void engine_trigger_default(EngineCore* core, std::uint32_t pad);
// Queues a hit that starts at engine frame `frame`; a frame already past plays at the start of the next
// block. Nothing for a pad above 8. Returns the pad either way.
std::uint32_t engine_schedule_hit(EngineCore* core, std::uint32_t pad, float gain, std::int32_t velocity,
                                  std::int64_t frame);
// Starts (or restarts) the transport `delay_seconds` from the next block, with `count_in_clicks` clicks
// that sound whether or not the metronome is on.
void engine_start_transport(EngineCore* core, double delay_seconds, std::int32_t count_in_clicks);
void engine_stop_transport(EngineCore* core);
// Forgets every scheduled hit not yet started.
void engine_clear_schedule(EngineCore* core);

// --- Settings (any thread) ------------------------------------------------------------------------------

// Tempo, clamped to 30..300 bpm; read once per block.
void engine_set_bpm(EngineCore* core, double bpm);
// Master volume, clamped to 0..1; the next block ramps to it.
void engine_set_volume(EngineCore* core, float volume);
// Non-zero turns the metronome on.
void engine_set_metronome_enabled(EngineCore* core, std::int32_t enabled);

// --- Readers (any thread; each value is published on its own, so two of them may come from neighbouring
// blocks) -------------------------------------------------------------------------------------------------

// Frames rendered since the core was made.
std::int64_t engine_frames_rendered(const EngineCore* core);
// Click slots passed since the last transport start.
std::int64_t engine_beat(const EngineCore* core);
// Engine frame of the next transport click.
std::int64_t engine_next_click_frame(const EngineCore* core);
// 1 while the transport runs, else 0.
std::int32_t engine_transport_running(const EngineCore* core);
// The largest output magnitude since the last call; resets it to 0.
float engine_take_peak(EngineCore* core);
// UI thread. Copies up to `max` started pad hits, oldest first, into the four arrays and returns how
// many; 0 when max is 0 or less.
std::int32_t engine_drain_hits(EngineCore* core, std::int32_t* pads, std::int64_t* frames,
                               std::int32_t* velocities, float* gains, std::int32_t max);

// --- The process-wide MIDI note map (no core argument) -----------------------------------------------

// UI thread. Maps note 0..127 to pad 0..8; a pad of 9 or more clears the note. The first call in the
// process clears every note first.
void midi_map_set(std::uint32_t note, std::uint32_t pad);
// Any thread. The note's pad 0..8, or -1 when the note is out of range, unmapped or the map never set.
std::int32_t midi_map_get(std::uint32_t note);
// UI thread. While non-zero, MIDI notes play nothing (MIDI learn).
void midi_set_blocked(std::int32_t blocked);
// Audio-control thread. The core into which midi_note_on plays, or null.
void midi_set_engine(EngineCore* core);
// MIDI: looks the note up and queues the hit on the MIDI ring of the MIDI core with
// velocity_to_gain(velocity). Returns the pad (also when no core is set or its ring is full),
// MIDI_NOT_MAPPED, or MIDI_BLOCKED while blocked. Pushes from several callback threads are serialised
// by a short spin on the ring, held for a few stores.
std::int32_t midi_note_on(std::uint32_t note, std::int32_t velocity);
// Any thread. Velocity 1..127 (clamped) to a gain from -30 dB to 0 dB.
float velocity_to_gain(std::int32_t velocity);

// --- Holders of the current core ------------------------------------------------------------------

// Any thread. Marks a stretch in which the caller may use a core it read from a shared place (a MIDI
// callback's note, the UI thread's handling of one event). A replaced core is freed only at a moment
// when no stretch is open, so a holder that read it before the swap has let go of it by then.
// real-time: two atomic operations, nothing else.
class EngineHold {
  public:
    EngineHold();
    ~EngineHold();
    EngineHold(const EngineHold&) = delete;
    EngineHold& operator=(const EngineHold&) = delete;
};
// Any thread. True when no EngineHold is open at the moment of the call.
bool engine_holds_released();

} // namespace engine

// mixdown_take: a private engine renders the take in blocks that end at the next hit.
#include "audio/mixdown.h"

#include "base/panic.h"
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace audio {

namespace {

struct CoreDeleter {
    void operator()(engine::EngineCore* core) const { engine::engine_free(core); }
};

// Seconds to a frame, truncated toward zero; 0 when negative, saturating at the top.
std::int64_t frame_of(double seconds, double rate) {
    const double frame = seconds * rate;
    // Written as a negated test so that a NaN product also gives 0; a plain frame <= 0.0 would let
    // it through to the cast, which is undefined for NaN.
    if (!(frame > 0.0))
        return 0;
    // 9.0e18 lies just below 2^63 (about 9.22e18), so whatever passes this test fits the cast;
    // infinity stops here too.
    if (frame >= 9.0e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(frame);
}

void install_sounds(engine::EngineCore* core, const PadSounds& sounds, double rate) {
    for (std::uint32_t pad = 0; pad < sounds.size(); ++pad) {
        if (!sounds[pad])
            continue;
        const Sound sound = resample_sound(*sounds[pad], rate);
        const auto frames = static_cast<std::int32_t>(
            std::min<std::size_t>(sound.left.size(), std::numeric_limits<std::int32_t>::max()));
        // The call hands back a sample, which is freed at once without a retire delay: no other
        // thread renders this private core.
        engine::sample_free(engine::engine_set_pad_sample(
            core, pad, engine::sample_new(sound.left.data(), sound.right.data(), frames)));
    }
}

} // namespace

Mixdown mixdown_take(std::span<const MixEvent> events, double length_seconds, const PadSounds& sounds,
                     float volume, double rate) {
    // Owning the engine through the deleter frees it on every way out, including the throw from
    // base::panic below.
    const std::unique_ptr<engine::EngineCore, CoreDeleter> core(engine::engine_new(rate));
    install_sounds(core.get(), sounds, rate);
    engine::engine_set_volume(core.get(), volume);
    // One discarded frame completes the ramp from the engine's starting volume.
    float discard_left = 0.0f;
    float discard_right = 0.0f;
    engine::engine_render(core.get(), &discard_left, &discard_right, 1);

    // The product is already in frames, so a rate of 1.0 just borrows frame_of's clamping:
    // 48000.48 rounds up to 48001, and a negative length gives an empty mix.
    const std::int64_t total = frame_of(std::ceil(length_seconds * rate), 1.0);
    Mixdown mix{std::vector<float>(static_cast<std::size_t>(total)),
                std::vector<float>(static_cast<std::size_t>(total))};

    std::vector<MixEvent> sorted(events.begin(), events.end());
    // Must come before the sort, since a NaN breaks the ordering std::stable_sort relies on.
    for (const MixEvent& event : sorted)
        if (std::isnan(event.time))
            base::panic("mixdown event time is not a number");
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MixEvent& a, const MixEvent& b) { return a.time < b.time; });

    std::int64_t pos = 0;
    std::size_t next = 0;
    while (pos < total) {
        // Triggers whatever is due before rendering from pos; events with negative times map to
        // frame 0 and sound there.
        while (next < sorted.size() && frame_of(sorted[next].time, rate) <= pos) {
            engine::engine_trigger(core.get(), sorted[next].pad, sorted[next].gain, sorted[next].velocity);
            ++next;
        }
        // With pos 0, a hit at frame 700 and a total of 2000, the blocks are 0-512, 512-700, then
        // 700-1212 and on, so the hit opens a block.
        const std::int64_t end =
            next < sorted.size() ? std::min(total, frame_of(sorted[next].time, rate)) : total;
        const std::int64_t n =
            std::min({std::max<std::int64_t>(1, end - pos), total - pos, std::int64_t(MIXDOWN_BLOCK_FRAMES)});
        const auto at = static_cast<std::size_t>(pos);
        engine::engine_render(core.get(), mix.left.data() + at, mix.right.data() + at,
                              static_cast<std::int32_t>(n));
        pos += n;
    }
    return mix;
}

} // namespace audio

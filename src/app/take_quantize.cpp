#include "app/take.h"

#include "app/app.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace app {

namespace {

void sort_by_time(std::vector<TakeEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const TakeEvent& a, const TakeEvent& b) { return a.time < b.time; });
}

// Moves each hit part of the way to its step and keeps, per pad and step, the strongest hit (the
// earlier on a tie). A hit whose step is the loop's end belongs to step 0 of the next repetition.
std::vector<TakeEvent> quantized(const std::vector<TakeEvent>& events, double step, std::int64_t steps,
                                 double loop) {
    std::vector<TakeEvent> result;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::size_t> slots;
    for (const TakeEvent& event : events) {
        std::int64_t k = std::max<std::int64_t>(round_to_frames(event.time / step), 0);
        double time = event.time + QUANTIZE_STRENGTH * (double(k) * step - event.time);
        std::pair<std::int64_t, std::uint64_t> slot = {k, event.pad};
        if (k == steps) {
            slot = {0, event.pad};
            time = std::max(time - loop, 0.0);
        }
        auto [it, fresh] = slots.try_emplace(slot, result.size());
        if (fresh) {
            result.push_back({event.pad, time, event.velocity, event.gain});
            continue;
        }
        TakeEvent& kept = result[it->second];
        if (double(event.velocity) * event.gain > double(kept.velocity) * kept.gain) {
            kept.time = time;
            kept.velocity = event.velocity;
            kept.gain = event.gain;
        }
    }
    sort_by_time(result);
    return result;
}

} // namespace

void quantize_take(App& app) {
    model::Model& m = app.model;
    const double bar = 60.0 / double(std::max(m.take_bpm, 1)) * BEATS_PER_BAR;
    const double step = bar / STEPS_PER_BAR;
    std::vector<TakeEvent> events = m.raw_take;
    sort_by_time(events);

    double length = std::round(m.raw_length / bar) * bar;
    if (!(length >= bar))
        length = bar;

    if (!m.quantize) {
        // The loop always ends after its last hit.
        if (!events.empty())
            while (events.back().time + 1e-9 >= length)
                length += bar;
        m.take_events = std::move(events);
        m.loop_length = length;
    } else {
        std::int64_t largest_step = 0;
        for (const TakeEvent& event : events)
            largest_step = std::max(largest_step, round_to_frames(event.time / step));
        std::int64_t steps = round_to_frames(length / step);
        while (steps < largest_step)
            steps += STEPS_PER_BAR;
        const double loop = double(steps) * step;
        m.take_events = quantized(events, step, steps, loop);
        m.loop_length = loop;
    }
    // Any video made of the old take is stale now.
    ++m.take_version;
}

} // namespace app

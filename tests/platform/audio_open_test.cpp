/*
 * Checks as a table which buffer size and latency setting audio_open_settings picks for a sound
 * API, a requested size and the default period of an ALSA device.
 */
#include "platform/audio_output.h"

#include <gtest/gtest.h>

namespace {

using platform::AudioApi;

TEST(AudioOpenSettings, AFixedSizeWhereTheDeviceAllowsItElseTheDevicesDefault) {
    struct Case {
        const char* name;
        AudioApi api;
        std::optional<std::uint32_t> requested;
        unsigned alsa_default;
        unsigned frames;
        bool minimize;
    };
    // A requested size wins, as 128 does over ALSA's 940. Without one, PulseAudio gets 512, ALSA
    // its device period or 1024 if that is 0, and JACK gets 0, which leaves the size to the
    // server. Only the PulseAudio rows expect minimized latency.
    const Case cases[] = {
        {"PulseAudio, 128 asked", AudioApi::Pulse, 128, 0, 128, true},
        {"PulseAudio, no size", AudioApi::Pulse, std::nullopt, 0, 512, true},
        {"ALSA, 128 within the device's range", AudioApi::Alsa, 128, 940, 128, false},
        {"ALSA, no range: the device's period", AudioApi::Alsa, std::nullopt, 940, 940, false},
        {"ALSA, nothing known", AudioApi::Alsa, std::nullopt, 0, 1024, false},
        {"JACK, no size: the server's period", AudioApi::Jack, std::nullopt, 0, 0, false},
        {"JACK, 128 asked", AudioApi::Jack, 128, 0, 128, false},
    };
    for (const Case& c : cases) {
        platform::AudioStreamRequest request;
        request.sample_rate = 48000;
        request.channels = 2;
        request.buffer_frames = c.requested;
        platform::AudioOpenSettings settings = platform::audio_open_settings(c.api, request, c.alsa_default);
        // The row's name is printed on failure, as all rows share this line.
        EXPECT_EQ(settings.buffer_frames, c.frames) << c.name;
        EXPECT_EQ(settings.minimize_latency, c.minimize) << c.name;
    }
}

} // namespace

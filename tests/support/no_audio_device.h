#pragma once
// An audio backend without a device: tests that hand the audio side an engine of their own, or that
// watch wake requests, never have an output open.

#include "platform/audio_output.h"

#include <memory>
#include <optional>
#include <string>

namespace test_support {

struct NoAudioDevice final : platform::AudioOutputBackend {
    std::optional<platform::AudioOutputDevice> default_output_device() override { return std::nullopt; }
    std::expected<platform::AudioOutputConfig, std::string>
    default_config(const platform::AudioOutputDevice&) override {
        return std::unexpected(std::string("none"));
    }
    std::expected<std::unique_ptr<platform::AudioOutputStream>, std::string>
    build_output_stream(const platform::AudioOutputDevice&, const platform::AudioStreamRequest&,
                        platform::AudioDataCallback, platform::AudioErrorCallback) override {
        return std::unexpected(std::string("none"));
    }
};

} // namespace test_support

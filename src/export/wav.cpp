/*
 * Renders a ready take to a 16-bit stereo WAV file. write_take_wav copies the pad sounds, mix_take
 * renders the events with them, and write_wav_file streams the two float channels into a new file.
 * The header is written first for an empty file, and its two size fields are overwritten once the
 * samples are out, so a file cut short by an error still claims no samples.
 */
#include "export/wav.h"

#include "export/file.h"
#include "export/take_folder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace exporting {
namespace {

// Shifts, not a memory copy, give the little-endian order WAV needs on any host.
void put_u32(std::byte* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = std::byte((value >> (8 * i)) & 0xFF);
}

void put_u16(std::byte* out, std::uint16_t value) {
    out[0] = std::byte(value & 0xFF);
    out[1] = std::byte(value >> 8);
}

void put_text(std::byte* out, const char (&text)[5]) {
    std::memcpy(out, text, 4);
}

// The RIFF size field holds the data size plus 36 and must itself fit in 32 bits.
constexpr std::uint64_t MAX_DATA_BYTES = std::numeric_limits<std::uint32_t>::max() - 36;

} // namespace

std::int16_t wav_sample(float x) {
    // Tested first because clamp lets NaN through, and converting it to an integer is undefined.
    if (std::isnan(x))
        return 0;
    // 0.5 gives 16383 (from 16383.5) and -1 gives -32767, so -32768 is never produced.
    return std::int16_t(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
}

std::array<std::byte, WAV_HEADER_BYTES> wav_header(std::uint32_t data_bytes) {
    std::array<std::byte, WAV_HEADER_BYTES> header{};
    std::byte* h = header.data();
    put_text(h + 0, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the data.
    put_u32(h + 4, data_bytes + 36);
    put_text(h + 8, "WAVE");
    put_text(h + 12, "fmt ");
    put_u32(h + 16, 16);
    // Format 1 is PCM, followed by 2 channels, the rate, the bytes per second, 4 bytes per frame
    // and 16 bits per sample.
    put_u16(h + 20, 1);
    put_u16(h + 22, 2);
    put_u32(h + 24, 44100);
    put_u32(h + 28, 44100 * 4);
    put_u16(h + 32, 4);
    put_u16(h + 34, 16);
    put_text(h + 36, "data");
    put_u32(h + 40, data_bytes);
    return header;
}

double take_mix_seconds(const model::Model& model) {
    // Only the final event is looked at, which is the latest hit as long as the list is in time
    // order. A loop of 4.0 s with a last hit at 4.2 s gives 5.7 s.
    double last = model.take_events.empty() ? std::nan("") : model.take_events.back().time;
    // fmax lets a NaN side lose.
    return std::fmax(model.loop_length, last) + WAV_TAIL_SECONDS;
}

audio::Mixdown mix_take(const model::Model& model, const audio::PadSounds& sounds) {
    std::vector<audio::MixEvent> events;
    events.reserve(model.take_events.size());
    for (const model::TakeEvent& hit : model.take_events) {
        if (std::isnan(hit.time))
            continue;
        events.push_back(audio::MixEvent{hit.time, std::uint32_t(hit.pad), hit.velocity, hit.gain});
    }
    double seconds = take_mix_seconds(model);
    // Reached when both the loop length and the last time are NaN, or when one is infinite; the
    // mix is then empty.
    if (!std::isfinite(seconds))
        return {};
    return audio::mixdown_take(events, seconds, sounds, float(model.volume), WAV_SAMPLE_RATE);
}

std::expected<void, std::error_code>
write_wav_file(const std::filesystem::path& path, std::span<const float> left, std::span<const float> right) {
    // The shorter channel sets the length; extra samples of the other are dropped.
    const std::size_t frames = std::min(left.size(), right.size());
    // Checked before the file is created, so a refusal leaves nothing on disk.
    if (std::uint64_t(frames) * 4 > MAX_DATA_BYTES)
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    auto file = create_new_file(path);
    if (!file)
        return std::unexpected(file.error());
    if (auto written = file->write_all(wav_header(0)); !written)
        return written;

    std::array<std::byte, WAV_BUFFER_BYTES> buffer;
    std::size_t used = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        put_u16(buffer.data() + used, std::uint16_t(wav_sample(left[i])));
        put_u16(buffer.data() + used + 2, std::uint16_t(wav_sample(right[i])));
        used += 4;
        // Frames are 4 bytes and WAV_BUFFER_BYTES is a multiple of 4, so the count meets the size
        // exactly. A size that is not would let the writes run past the buffer.
        if (used == buffer.size()) {
            if (auto written = file->write_all(buffer); !written)
                return written;
            used = 0;
        }
    }
    // The last part-filled buffer; with nothing left the span is empty and write_all returns at
    // once.
    if (auto written = file->write_all(std::span(buffer).first(used)); !written)
        return written;

    const auto data_bytes = std::uint32_t(frames * 4);
    std::array<std::byte, 4> size{};
    put_u32(size.data(), data_bytes + 36);
    if (auto written = file->write_at(size, 4); !written)
        return written;
    put_u32(size.data(), data_bytes);
    if (auto written = file->write_at(size, 40); !written)
        return written;
    return file->close();
}

std::optional<std::filesystem::path> write_take_wav(const model::Model& model) {
    if (model.record_state != model::RecordState::TakeReady)
        return std::nullopt;
    audio::PadSounds sounds;
    // Without shared audio state the sounds stay default-made. The lock ends with this block, so
    // the mixing and file writing below do not hold it.
    if (const auto& shared = model.audio_control.shared) {
        std::lock_guard lock(shared->pad_sounds_lock);
        sounds = shared->pad_sounds;
    }
    audio::Mixdown mix = mix_take(model, sounds);
    auto folder = new_take_folder();
    if (!folder)
        return std::nullopt;
    std::filesystem::path path = *folder / WAV_FILE_NAME;
    if (!write_wav_file(path, mix.left, mix.right))
        return std::nullopt;
    return path;
}

} // namespace exporting

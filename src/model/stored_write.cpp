/*
 * Builds the JSON text by appending strings, so the order of the statements fixes the key order.
 * write_stored passes each field through or_null, which picks either null or a writer for that
 * field's type; texts go through json_text and the volume through format_json_f64. Values are not
 * clamped or checked here. The key names must match those read_stored looks up, or a value is lost
 * at the next load.
 */
#include "model/stored.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

namespace model {

namespace {

using nlohmann::json;

// Texts are written as JSON requires; bytes that are not UTF-8 become U+FFFD so that a save never
// fails on a name.
std::string json_text(const std::string& text) {
    // The result already carries its quotes and escapes, so callers add none. With the library's
    // default handler, dump would throw on invalid UTF-8.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Calls `write` only when there is a value. read_stored takes null as a missing key, so a none
// survives a save and load.
template <typename T> std::string or_null(const std::optional<T>& value, auto&& write) {
    return value ? write(*value) : std::string("null");
}

std::string bool_text(bool value) {
    return value ? "true" : "false";
}

} // namespace

std::string write_stored(const Stored& stored) {
    std::string out = "{\"bpm\":";
    out += or_null(stored.bpm, [](std::int32_t bpm) { return std::to_string(bpm); });
    out += ",\"quantize\":" + or_null(stored.quantize, bool_text);
    out += ",\"volume\":" + or_null(stored.volume, format_json_f64);
    out += ",\"wide\":" + or_null(stored.wide, bool_text);
    out += ",\"showInDock\":" + or_null(stored.show_in_dock, bool_text);
    out += ",\"theme\":" + or_null(stored.theme, json_text);
    // An empty vector gives "[]", which stays distinct from a none.
    out += ",\"slotOf\":" + or_null(stored.slot_of, [](const std::vector<std::uint64_t>& cells) {
               std::string list = "[";
               for (std::size_t i = 0; i < cells.size(); ++i)
                   list += (i ? "," : "") + std::to_string(cells[i]);
               return list + "]";
           });
    out += ",\"keys\":" + or_null(stored.keys, [](const std::vector<std::string>& keys) {
               std::string list = "[";
               for (std::size_t i = 0; i < keys.size(); ++i)
                   list += (i ? "," : "") + json_text(keys[i]);
               return list + "]";
           });
    out += ",\"midiLearned\":" +
           or_null(stored.midi_learned, [](const std::map<std::int32_t, std::uint64_t>& map) {
               std::string object = "{";
               // JSON member names are strings, so the number is quoted. A size above 1 means a
               // member already follows the brace and a comma is due.
               for (const auto& [note, pad] : map)
                   object += (object.size() > 1 ? ",\"" : "\"") + std::to_string(note) +
                             "\":" + std::to_string(pad);
               return object + "}";
           });
    out +=
        ",\"userSounds\":" + or_null(stored.user_sounds, [](const std::map<std::uint64_t, UserSound>& map) {
            std::string object = "{";
            for (const auto& [pad, sound] : map) {
                object += (object.size() > 1 ? ",\"" : "\"") + std::to_string(pad) + "\":{\"file\":";
                object += json_text(sound.file) + ",\"name\":" + json_text(sound.name) + ",\"note\":";
                // read_note accepts null as no note, so the sound is kept on reading.
                object += or_null(sound.note, [](std::uint8_t note) { return std::to_string(note); }) + "}";
            }
            return object + "}";
        });
    return out + "}";
}

std::string format_json_f64(double value) {
    if (!std::isfinite(value))
        return "null";
    // The shortest digits that read back to the value, as d.ddde±x.
    std::array<char, 64> buffer{};
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (error != std::errc())
        return "null";
    std::string_view text(buffer.data(), std::size_t(end - buffer.data()));
    std::string out;
    if (text.starts_with('-')) {
        out = "-";
        text.remove_prefix(1);
    }
    std::size_t e_at = text.find('e');
    std::string digits;
    // Without the point, the first digit has the weight 10^exponent: 12.5 arrives as "1.25e+01"
    // and leaves "125" and 1.
    for (char c : text.substr(0, e_at))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::string_view exponent_text = text.substr(e_at + 1);
    // from_chars takes a minus sign but no plus; on "+01" it would fail and leave the exponent 0.
    if (exponent_text.starts_with('+'))
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // Plain decimals from 1e-5 up to below 1e16, exponents outside.
    int count = int(digits.size());
    if (exponent >= -5 && exponent < 16) {
        // No digits remain for a fraction: 1500 is "15" with exponent 3, so two zeros and ".0"
        // follow.
        if (exponent >= count - 1)
            return out + digits + std::string(std::size_t(exponent - (count - 1)), '0') + ".0";
        if (exponent >= 0)
            return out + digits.substr(0, std::size_t(exponent + 1)) + "." +
                   digits.substr(std::size_t(exponent + 1));
        // 0.00012 is "12" with exponent -4, so three zeros come first.
        return out + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    out += digits.substr(0, 1);
    if (count > 1)
        out += "." + digits.substr(1);
    return out + "e" + std::to_string(exponent);
}

} // namespace model

#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// A sound of the user's on one pad.
struct UserSound {
    // A plain file name inside the sounds folder, never with a folder part.
    std::string file;
    // The pad's display name while this sound is on it.
    std::string name;
    // The General MIDI percussion note the sound stands for.
    std::optional<std::uint8_t> note;

    bool operator==(const UserSound&) const = default;
};

// The settings file as read or about to be written: each field is the value of one key of
// settings.json, in the file's key order. A missing key is none; values are kept exactly as read,
// before any clamping.
struct Stored {
    std::optional<std::int32_t> bpm;
    std::optional<bool> quantize;
    std::optional<double> volume;
    std::optional<bool> wide;
    std::optional<bool> show_in_dock;
    std::optional<std::string> theme;
    std::optional<std::vector<std::uint64_t>> slot_of;
    std::optional<std::vector<std::string>> keys;
    std::optional<std::map<std::int32_t, std::uint64_t>> midi_learned;
    std::optional<std::map<std::uint64_t, UserSound>> user_sounds;

    bool operator==(const Stored&) const = default;
};

// Reads a settings.json text key by key: a key whose value breaks its rule is missing, the others
// still count; a repeated key counts by its last occurrence. Valid JSON that is not an object
// gives every key missing. None when the text is not valid JSON.
std::optional<Stored> read_stored(std::string_view text);

// The compact written form: all ten keys in order, a none written as null.
std::string write_stored(const Stored& stored);

// The shortest text that reads back to the same 64-bit float, always with a fraction or an
// exponent ("1.0", "0.7", "1e-7"); null for a value JSON cannot hold.
std::string format_json_f64(double value);

// The member's value when `value` is an object with `key` and that member is a boolean.
std::optional<bool> json_get_bool(const nlohmann::json& value, std::string_view key);

// The member's value as a 64-bit float when `value` is an object with `key` and that member is a
// number, integer or not.
std::optional<double> json_get_f64(const nlohmann::json& value, std::string_view key);

} // namespace model

#include "model/json_text.h"
#include "model/stored.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

namespace model {

namespace {

using nlohmann::json;

// An integer of at least 0, as the u64 fields take it: a fraction or a negative value fails.
std::optional<std::uint64_t> as_u64(const json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return std::uint64_t(value.get<std::int64_t>());
    return std::nullopt;
}

std::int32_t saturate_to_i32(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

// An integer that fits is taken as it is; any other number is rounded half away from zero and
// saturated.
std::optional<std::int32_t> read_bpm(const json& value) {
    if (value.is_number_unsigned()) {
        std::uint64_t v = value.get<std::uint64_t>();
        return v > std::uint64_t(std::numeric_limits<std::int32_t>::max())
                   ? std::numeric_limits<std::int32_t>::max()
                   : std::int32_t(v);
    }
    if (value.is_number_integer())
        return saturate_to_i32(double(value.get<std::int64_t>()));
    if (value.is_number_float())
        return saturate_to_i32(std::round(value.get<double>()));
    return std::nullopt;
}

std::optional<std::vector<std::uint64_t>> read_slot_of(const json& value) {
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::uint64_t> cells;
    for (const json& element : value) {
        std::optional<std::uint64_t> cell = as_u64(element);
        if (!cell)
            return std::nullopt;
        cells.push_back(*cell);
    }
    return cells;
}

std::optional<std::vector<std::string>> read_keys(const json& value) {
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> keys;
    for (const json& element : value) {
        if (!element.is_string())
            return std::nullopt;
        keys.push_back(element.get<std::string>());
    }
    return keys;
}

// A note is named by the decimal text of a 32-bit signed integer written as JSON writes numbers:
// an optional minus sign, then 0 or digits without a leading zero, and nothing else.
std::optional<std::int32_t> parse_note_name(std::string_view name) {
    std::string_view digits = name.starts_with('-') ? name.substr(1) : name;
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::int32_t note = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), note);
    if (error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return note;
}

// All or nothing: the first member that fails makes the whole key missing.
std::optional<std::map<std::int32_t, std::uint64_t>> read_midi_learned(const json& value) {
    if (!value.is_object())
        return std::nullopt;
    std::map<std::int32_t, std::uint64_t> learned;
    for (const auto& [name, pad_value] : value.items()) {
        std::optional<std::int32_t> note = parse_note_name(name);
        std::optional<std::uint64_t> pad = as_u64(pad_value);
        if (!note || !pad)
            return std::nullopt;
        learned.insert_or_assign(*note, *pad);
    }
    return learned;
}

// A pad is named by a 64-bit unsigned decimal number: digits with one optional leading plus sign.
std::optional<std::uint64_t> parse_pad_name(std::string_view name) {
    std::string_view digits = name.starts_with('+') ? name.substr(1) : name;
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    std::uint64_t pad = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pad);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return pad;
}

// A note is absent or null (none), or an integer 0..255; anything else fails the entry.
bool read_note(const json& value, std::optional<std::uint8_t>& note) {
    if (value.is_null()) {
        note.reset();
        return true;
    }
    std::optional<std::uint64_t> number = as_u64(value);
    if (!number || *number > 255)
        return false;
    note = std::uint8_t(*number);
    return true;
}

// Not empty, not "." or "..", and no folder part in either slash, nor a drive colon. A NUL byte
// can name no file, and would cut the name short in a system call.
bool is_plain_file_name(std::string_view file) {
    if (file.empty() || file == "." || file == "..")
        return false;
    return file.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

// An object with "file", "name" and an optional "note" (other members ignored), or an array of
// exactly [file, name, note]. An object that repeated one of the three was turned into null while
// parsing, so it fails here.
std::optional<UserSound> read_user_sound(const json& value) {
    UserSound sound;
    if (value.is_object()) {
        auto file = value.find("file");
        auto name = value.find("name");
        if (file == value.end() || name == value.end() || !file->is_string() || !name->is_string())
            return std::nullopt;
        sound.file = file->get<std::string>();
        sound.name = name->get<std::string>();
        if (auto note = value.find("note"); note != value.end() && !read_note(*note, sound.note))
            return std::nullopt;
    } else if (value.is_array()) {
        if (value.size() != 3 || !value[0].is_string() || !value[1].is_string() ||
            !read_note(value[2], sound.note))
            return std::nullopt;
        sound.file = value[0].get<std::string>();
        sound.name = value[1].get<std::string>();
    } else {
        return std::nullopt;
    }
    if (!is_plain_file_name(sound.file))
        return std::nullopt;
    return sound;
}

// Member by member: a member that fails is skipped. Members come in byte order of their names, so
// of several names for one pad ("1", "01", "+1") the last in byte order wins.
std::optional<std::map<std::uint64_t, UserSound>> read_user_sounds(const json& value) {
    if (!value.is_object())
        return std::nullopt;
    std::map<std::uint64_t, UserSound> sounds;
    for (const auto& [name, sound_value] : value.items()) {
        std::optional<std::uint64_t> pad = parse_pad_name(name);
        if (!pad)
            continue;
        if (std::optional<UserSound> sound = read_user_sound(sound_value))
            sounds.insert_or_assign(*pad, std::move(*sound));
    }
    return sounds;
}

// Watches the parse for a user sound's object that names "file", "name" or "note" twice. The
// document keeps only the last of equal names, which is right everywhere else in the file, so
// such an object is replaced by null, which no rule accepts.
class RepeatedMemberMarker {
  public:
    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            m_containers.push_back({true, {}, false});
            break;
        case json::parse_event_t::array_start:
            m_containers.push_back({false, {}, false});
            break;
        case json::parse_event_t::key: {
            std::string name = parsed.get<std::string>();
            if (std::size_t(depth) >= m_keys.size())
                m_keys.resize(std::size_t(depth) + 1);
            Container& object = m_containers.back();
            if ((name == "file" || name == "name" || name == "note") && !object.names.insert(name).second)
                object.repeated = true;
            m_keys[std::size_t(depth)] = std::move(name);
            break;
        }
        case json::parse_event_t::object_end:
            if (m_containers.back().repeated && is_user_sound(depth))
                parsed = nullptr;
            m_containers.pop_back();
            break;
        case json::parse_event_t::array_end:
            m_containers.pop_back();
            break;
        case json::parse_event_t::value:
            break;
        }
        return true;
    }

  private:
    struct Container {
        bool is_object;
        std::set<std::string> names;
        bool repeated;
    };

    // A member of the root object's "userSounds" object: depth 2, inside two objects.
    bool is_user_sound(int depth) const {
        return depth == 2 && m_containers.size() == 3 && m_containers[0].is_object &&
               m_containers[1].is_object && m_keys.size() > 1 && m_keys[1] == "userSounds";
    }

    std::vector<Container> m_containers;
    // The last member name seen at each depth (the root object's members are at depth 1).
    std::vector<std::string> m_keys;
};

} // namespace

std::optional<Stored> read_stored(std::string_view text) {
    json document = json::parse(with_huge_numbers_as_wrong_values(text), RepeatedMemberMarker{}, false);
    if (document.is_discarded())
        return std::nullopt;
    Stored stored;
    if (!document.is_object())
        return stored;
    auto member = [&](const char* key) -> const json* {
        auto it = document.find(key);
        return it == document.end() ? nullptr : &*it;
    };
    if (const json* bpm = member("bpm"))
        stored.bpm = read_bpm(*bpm);
    stored.quantize = json_get_bool(document, "quantize");
    stored.volume = json_get_f64(document, "volume");
    stored.wide = json_get_bool(document, "wide");
    stored.show_in_dock = json_get_bool(document, "showInDock");
    if (const json* theme = member("theme"); theme && theme->is_string())
        stored.theme = theme->get<std::string>();
    if (const json* slot_of = member("slotOf"))
        stored.slot_of = read_slot_of(*slot_of);
    if (const json* keys = member("keys"))
        stored.keys = read_keys(*keys);
    if (const json* learned = member("midiLearned"))
        stored.midi_learned = read_midi_learned(*learned);
    if (const json* sounds = member("userSounds"))
        stored.user_sounds = read_user_sounds(*sounds);
    return stored;
}

std::optional<bool> json_get_bool(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object())
        return std::nullopt;
    auto it = value.find(key);
    if (it == value.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<double> json_get_f64(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object())
        return std::nullopt;
    auto it = value.find(key);
    if (it == value.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

} // namespace model

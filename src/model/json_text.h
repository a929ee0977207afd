// Repairs made to the text of settings.json before it is parsed.
#pragma once

#include <string>
#include <string_view>

namespace model {

// The text with every number beyond a double's range replaced by [[]], which no key takes (null
// would not do: a user sound's note takes null as "none"): such a number is valid JSON (the grammar
// has no range) but the parser cannot hold it, and it should cost only its own key. Numbers inside
// strings stay, and so does anything that is not JSON, so that the result parses exactly when the
// text does.
std::string with_huge_numbers_as_wrong_values(std::string_view text);

} // namespace model

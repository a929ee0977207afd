#pragma once

#include "audio/sound.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace model {

// Sound files decoded at the same time, each on a thread of its own, while the caller goes on with
// other work; the caller then takes the results in whatever order its effects need. A file whose
// thread cannot start is decoded by the caller when it takes the result.
class ParallelDecode {
  public:
    // Starts decoding every file, each keeping at most max_seconds.
    ParallelDecode(std::vector<std::filesystem::path> files, double max_seconds);
    ParallelDecode(ParallelDecode&&) = default;
    ParallelDecode& operator=(ParallelDecode&&) = default;
    ~ParallelDecode();

    // Waits for the decode of files[index] and hands over its result, once.
    std::expected<audio::Sound, std::string> take(std::size_t index);

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace model

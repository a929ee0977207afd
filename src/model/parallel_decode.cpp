#include "model/parallel_decode.h"

#include "platform/thread.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace model {

using Result = std::expected<audio::Sound, std::string>;

// Shared with the decoding threads, which may outlive the ParallelDecode that started them.
struct ParallelDecode::State {
    struct Entry {
        std::filesystem::path file;
        bool started = false; // a thread decodes it; otherwise take() does
        std::optional<Result> result;
    };
    double max_seconds = 0;
    std::mutex lock;
    std::condition_variable done;
    std::vector<Entry> entries;
};

ParallelDecode::ParallelDecode(std::vector<std::filesystem::path> files, double max_seconds)
    : m_state(std::make_shared<State>()) {
    m_state->max_seconds = max_seconds;
    m_state->entries.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        m_state->entries[i].file = std::move(files[i]);
    // The threads wait until every one of them is started: the first decode loads the decoder's
    // libraries, and while the system loader does that, starting a thread would wait for it.
    std::lock_guard gate(m_state->lock);
    for (std::size_t i = 0; i < files.size(); ++i) {
        m_state->entries[i].started = platform::spawn_thread("decode", [state = m_state, i] {
            { std::lock_guard wait_for_the_others(state->lock); }
            // The file's path never changes once its thread runs.
            Result result = audio::decode_sound_file(state->entries[i].file, state->max_seconds);
            std::lock_guard guard(state->lock);
            state->entries[i].result = std::move(result);
            state->done.notify_all();
        });
    }
}

ParallelDecode::~ParallelDecode() = default;

Result ParallelDecode::take(std::size_t index) {
    State& state = *m_state;
    std::unique_lock guard(state.lock);
    State::Entry& entry = state.entries.at(index);
    if (!entry.started && !entry.result) {
        guard.unlock();
        Result result = audio::decode_sound_file(entry.file, state.max_seconds);
        guard.lock();
        entry.result = std::move(result);
    }
    state.done.wait(guard, [&] { return entry.result.has_value(); });
    Result result = std::move(*entry.result);
    entry.result = std::unexpected(std::string("taken already"));
    return result;
}

} // namespace model

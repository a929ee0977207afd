#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace render {

// Helper threads that render the bands of one whole frame at the same time as the thread that
// asked for it. Made by the presenter on its first whole frame and kept; one per presenter.
class BandWorkers {
  public:
    // Starts up to `helpers` threads (fewer when some cannot start).
    explicit BandWorkers(unsigned helpers);
    ~BandWorkers();
    BandWorkers(const BandWorkers&) = delete;
    BandWorkers& operator=(const BandWorkers&) = delete;

    // Calls band(0) … band(count − 1), on the helpers and the calling thread, and returns when
    // every call has returned. Calls from one thread at a time.
    void run(unsigned count, const std::function<void(unsigned)>& band);

    // The threads that run bands, the calling thread included.
    unsigned threads() const;

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The number of helpers a presenter starts: one less than the processors, at most three.
unsigned band_helper_count();

} // namespace render

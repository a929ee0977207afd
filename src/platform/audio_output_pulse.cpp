// The PulseAudio server's default sink, read with libpulse's introspection on a private main loop.
#include "platform/audio_output.h"

#include <chrono>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Asks the PulseAudio server for its default sink in three waits: for the connection, for the
// server information that names the sink, and for that sink's details. The callbacks write their
// answers into a Query on the caller's stack, and each wait ends when its flag or the context
// state says so. The callbacks run inside run_until on the calling thread, so the Query needs no
// lock.
struct Query {
    bool server_done = false;
    bool sink_done = false;
    std::string default_sink;
    std::optional<PulseDefaultSink> sink;
};

void on_server_info(pa_context*, const pa_server_info* info, void* user) {
    auto& query = *static_cast<Query*>(user);
    if (info && info->default_sink_name)
        query.default_sink = info->default_sink_name;
    // Set even when no name came, so that the wait ends; the empty name then means no default
    // sink.
    query.server_done = true;
}

void on_sink_info(pa_context*, const pa_sink_info* info, int end_of_list, void* user) {
    auto& query = *static_cast<Query*>(user);
    // The callback comes once for the sink and once more to end the list, with a positive value at
    // the end and a negative one on error. Only this last call ends the wait.
    if (end_of_list != 0) {
        // The end of the list, or an error such as a sink that vanished between the two requests.
        query.sink_done = true;
        return;
    }
    if (!info || !info->name)
        return;
    PulseDefaultSink sink;
    sink.name = info->name;
    sink.description = info->description ? info->description : "";
    sink.sample_rate = info->sample_spec.rate;
    sink.channels = info->sample_spec.channels;
    query.sink = std::move(sink);
}

// One connection to the server; everything is released when it goes.
class Connection {
  public:
    Connection() : m_loop(pa_mainloop_new()) {
        if (m_loop)
            m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Quillon");
    }
    ~Connection() {
        if (m_context) {
            // The context uses the loop's API, so it must be disconnected and released before the
            // loop is freed.
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    pa_context* context() const { return m_context; }

    // Runs the loop until `done` holds, the context fails or the deadline passes.
    template <class Done> bool run_until(Done done, Clock::time_point deadline) {
        // The condition is tested before the deadline, so an answer that has already arrived
        // counts even if time has just run out.
        while (!done()) {
            pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
                return false;
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            // With a 500 ms limit and 120 ms used, 380000 microseconds remain for the poll. Zero
            // or less must stop here, because a negative timeout would make the poll wait without
            // limit.
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(m_loop, int(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    std::string error_text() const { return pa_strerror(pa_context_errno(m_context)); }

    // Why run_until gave up: the context's error, or the deadline.
    std::string failure_text() const {
        pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            return error_text();
        return "no answer from the PulseAudio server";
    }

  private:
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace

std::expected<std::optional<PulseDefaultSink>, std::string> query_pulse_default_sink(int timeout_ms) {
    // One deadline covers all three waits, so a slow connection leaves less time for the two
    // requests.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Connection connection;
    pa_context* context = connection.context();
    if (!context)
        return std::unexpected("cannot make a PulseAudio context");
    // Never start a server: when none runs, the output falls back to the next API.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::unexpected(connection.error_text());
    if (!connection.run_until([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; }, deadline))
        return std::unexpected(connection.failure_text());

    Query query;
    pa_operation* op = pa_context_get_server_info(context, on_server_info, &query);
    if (!op)
        return std::unexpected(connection.error_text());
    // This gives up only our handle; the request stays in progress and its callback still arrives.
    pa_operation_unref(op);
    if (!connection.run_until([&] { return query.server_done; }, deadline))
        return std::unexpected(connection.failure_text());
    // The server answered, so this is a success without a sink, not an error.
    if (query.default_sink.empty())
        return std::optional<PulseDefaultSink>();

    op = pa_context_get_sink_info_by_name(context, query.default_sink.c_str(), on_sink_info, &query);
    if (!op)
        return std::unexpected(connection.error_text());
    pa_operation_unref(op);
    if (!connection.run_until([&] { return query.sink_done; }, deadline))
        return std::unexpected(connection.failure_text());
    // Still empty if the sink lookup ended in an error, which the caller sees as no default sink.
    return query.sink;
}

} // namespace platform

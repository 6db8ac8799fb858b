#pragma once

#include "workerpool.h"

#include <deque>
#include <functional>
#include <mutex>

namespace lumora {

// What a route's work costs, so that the expensive kinds cannot take every worker.
enum class RouteCost {
    Quick, // answers from memory: the health check, the account page's files
    Ordinary, // a few storage calls
    PasswordCheck, // an Argon2 check: tens of milliseconds and 64 MiB each
    Conversion, // an import or export of a drawing: seconds and memory by the file's size
};

struct LaneSettings {
    int threads = 32; // the workers of ordinary, password and conversion work together
    int quickThreads = 1; // of their own, so no line of other work stands before them
    int passwordChecks = 4; // at once in this process
    int conversions = 8; // at once in this process
    // Work of a capped kind that may wait for a place, per place; beyond it the request is
    // refused at once rather than queued.
    int waitingPerPlace = 4;
};

// Runs route work in lanes: quick work on threads of its own; password checks and
// conversions on the shared workers but never more of each at once than their cap, with a
// bounded line of waiting work behind them. Ordinary work always finds the workers the caps
// leave, and its line is bounded by the connections, each of which waits for one piece of
// work at a time.
class WorkLanes {
public:
    explicit WorkLanes(const LaneSettings& settings);
    ~WorkLanes();

    // Runs job in the lane of cost; false, without running it, when that lane's line is
    // full.
    bool post(RouteCost cost, std::function<void()> job);
    // Work that belongs to a request already admitted (a token check, a piece of a streamed
    // reply): on the shared workers, never refused.
    void post(std::function<void()> job) { m_workers.post(std::move(job)); }
    // Waits for the work under way; work not yet started is dropped.
    void stop();

private:
    struct CappedLane {
        int cap = 1;
        int maxWaiting = 0;
        int running = 0;
        std::deque<std::function<void()>> waiting;
    };

    bool postCapped(CappedLane& lane, std::function<void()> job);
    void runCapped(CappedLane& lane, std::function<void()> job);

    WorkerPool m_workers;
    WorkerPool m_quick;
    std::mutex m_mutex;
    CappedLane m_passwordChecks;
    CappedLane m_conversions;
};

} // namespace lumora

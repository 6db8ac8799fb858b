/*
 * Sends each job by its cost to one of two pools. The capped kinds share the main pool but count
 * their running jobs under one mutex and queue the excess. A finishing capped job hands its place
 * straight to the next waiting one, so running stays at the cap while work waits.
 */
#include "worklanes.h"

#include <algorithm>

namespace lumora {

WorkLanes::WorkLanes(const LaneSettings& settings)
    : m_workers(std::max(1, settings.threads))
    , m_quick(std::max(1, settings.quickThreads))
{
    // Each capped kind holds at most a quarter of the workers, so ordinary work keeps at
    // least half of them when both are full.
    const int share = std::max(1, settings.threads / 4);
    // With the default 32 threads the share is 8: password checks get cap 4 with 16 waiting, and
    // conversions cap 8 with 32 waiting. Below 8 threads every cap is 1.
    m_passwordChecks.cap = std::clamp(settings.passwordChecks, 1, share);
    m_conversions.cap = std::clamp(settings.conversions, 1, share);
    for (CappedLane* lane : { &m_passwordChecks, &m_conversions })
        lane->maxWaiting = lane->cap * std::max(0, settings.waitingPerPlace);
}

WorkLanes::~WorkLanes()
{
    stop();
}

bool WorkLanes::post(RouteCost cost, std::function<void()> job)
{
    switch (cost) {
    case RouteCost::Quick:
        m_quick.post(std::move(job));
        return true;
    case RouteCost::Ordinary:
        m_workers.post(std::move(job));
        return true;
    case RouteCost::PasswordCheck:
        return postCapped(m_passwordChecks, std::move(job));
    case RouteCost::Conversion:
        return postCapped(m_conversions, std::move(job));
    }
    return false;
}

bool WorkLanes::postCapped(CappedLane& lane, std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (lane.running >= lane.cap) {
            // A maxWaiting of 0, from a waitingPerPlace of 0, refuses every job once the cap is
            // reached.
            if (int(lane.waiting.size()) >= lane.maxWaiting)
                return false;
            lane.waiting.push_back(std::move(job));
            return true;
        }
        ++lane.running;
    }
    runCapped(lane, std::move(job));
    return true;
}

// The place a job holds passes to the next one waiting when it ends.
void WorkLanes::runCapped(CappedLane& lane, std::function<void()> job)
{
    m_workers.post([this, &lane, job = std::move(job)] {
        job();
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (lane.waiting.empty()) {
                // running drops only when nothing waits; otherwise the place passes on without
                // being released.
                --lane.running;
                return;
            }
            next = std::move(lane.waiting.front());
            lane.waiting.pop_front();
        }
        runCapped(lane, std::move(next));
    });
}

void WorkLanes::stop()
{
    m_quick.stop();
    m_workers.stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_passwordChecks.waiting.clear();
    m_conversions.waiting.clear();
}

} // namespace lumora

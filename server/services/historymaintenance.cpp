/*
 * Runs thin and then purgeTrash with one timestamp on the constructor's thread, once at start and
 * then hourly. It logs only when either removed something, and stops when the destructor sets
 * m_stopping, wakes it and joins.
 */
#include "historymaintenance.h"

#include <chrono>
#include <cstdio>

namespace lumora {

namespace {

constexpr std::chrono::hours kPassInterval(1);

} // namespace

HistoryMaintenance::HistoryMaintenance(Store& store, const RetentionSettings& settings)
    : m_history(store, settings)
    , m_thread([this] { run(); })
{ }

HistoryMaintenance::~HistoryMaintenance()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HistoryMaintenance::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        // Unlocked during the pass, so the destructor can set m_stopping meanwhile.
        lock.unlock();
        const qint64 now = nowMicros();
        const int thinned = m_history.thin(now);
        const int purged = m_history.purgeTrash(now);
        if (thinned || purged)
            std::fprintf(stderr, "history: thinned %d revisions, purged %d diagrams from the trash\n",
                thinned, purged);
        lock.lock();
        m_wake.wait_for(lock, kPassInterval, [this] { return m_stopping; });
    }
}

} // namespace lumora

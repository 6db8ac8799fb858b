#pragma once

#include "diagramhistory.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace lumora {

// Thins revision histories and empties the trash on a thread of its own, once at start and
// then every hour, so that requests never wait for it.
class HistoryMaintenance {
public:
    HistoryMaintenance(Store& store, const RetentionSettings& settings);
    // Waits for a pass under way to finish.
    ~HistoryMaintenance();

private:
    void run();

    DiagramHistory m_history;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace lumora

#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

// A fixed number of threads that run the routes. Storage calls block, and each thread keeps
// its own database connection, so the number of threads bounds both the requests served at
// once and the connections the service opens to its database.
class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();

    void post(std::function<void()> job);
    // Waits for the jobs under way; jobs not yet started are dropped.
    void stop();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace lumora

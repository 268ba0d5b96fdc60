// A fixed set of threads that run tasks in the order they were given. When the system refuses some
// of the threads, the pool has those it got; with none, Submit runs each task on the caller's
// thread (as worker 0).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tovra/fs/Thread.h"

namespace tovra::lha
{

class CWorkerPool
{
  public:
    // A task learns the number (0 .. size() - 1) of the thread that runs it.
    using Task = std::function<void(unsigned worker)>;

    explicit CWorkerPool(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i)
        {
            if (!fs::StartThread(m_arrThreads, [this, i] { Work(i); }))
            {
                break;
            }
        }
    }

    // Runs the tasks still queued, then ends the threads.
    ~CWorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bClosing = true;
        }
        m_ready.notify_all();
        for (std::thread& thread : m_arrThreads)
        {
            thread.join();
        }
    }

    CWorkerPool(const CWorkerPool&)            = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    void Submit(Task task)
    {
        if (m_arrThreads.empty())
        {
            task(0);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_arrTasks.push_back(std::move(task));
        }
        m_ready.notify_one();
    }

    unsigned size() const { return static_cast<unsigned>(m_arrThreads.size()); }

  private:
    void Work(unsigned worker)
    {
        for (;;)
        {
            Task task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return m_bClosing || !m_arrTasks.empty(); });
                if (m_arrTasks.empty())
                {
                    return;
                }
                task = std::move(m_arrTasks.front());
                m_arrTasks.pop_front();
            }
            task(worker);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Task> m_arrTasks;
    bool m_bClosing = false;
    std::vector<std::thread> m_arrThreads;
};

} // namespace tovra::lha

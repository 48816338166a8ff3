// LineLog: what a test listener heard, one line per event, and a bounded wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vixora::RefCoreTesting {

// Events arrive on the core's threads; tests read the lines on their own. Every member may be
// called on any thread; m_Mutex guards the lines and the threads they arrived on.
class LineLog {
public:
    // Appends `line` with the calling thread and wakes the waiters.
    void Record(std::string line) {
        {
            std::lock_guard lock(m_Mutex);
            m_lines.push_back(std::move(line));
            m_threads.push_back(std::this_thread::get_id());
        }
        m_arrived.notify_all();
    }

    // The lines once `count` have arrived, or what arrived within five seconds.
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock lock(m_Mutex);
        m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return m_lines.size() >= count; });
        return m_lines;
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_Mutex);
        return m_lines;
    }
    // The thread each line arrived on, in the same order.
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(m_Mutex);
        return m_threads;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_lines;
    std::vector<std::thread::id> m_threads;
};

}  // namespace Vixora::RefCoreTesting

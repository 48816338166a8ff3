// EventLog: what a listener of vxhost heard, one line per event, with a bounded wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Vixora::VXHost {

// Events arrive on the core's threads and are read on the host's. m_Mutex guards the lines.
class EventLog {
public:
    void Record(std::string line) {
        {
            std::lock_guard lock(m_Mutex);
            m_lines.push_back(std::move(line));
        }
        m_arrived.notify_all();
    }
    // Waits up to `timeout` until some line satisfies `match`; true when one did.
    bool WaitFor(const std::function<bool(const std::string&)>& match,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_Mutex);
        return m_arrived.wait_for(lock, timeout, [&] {
            for (const auto& line : m_lines) {
                if (match(line)) {
                    return true;
                }
            }
            return false;
        });
    }
    bool WaitForLine(const std::string& line) {
        return WaitFor([&](const std::string& l) { return l == line; });
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_Mutex);
        return m_lines;
    }
    // The lines recorded since the last Take (or since the start), which leave the log.
    std::vector<std::string> Take() {
        std::lock_guard lock(m_Mutex);
        std::vector<std::string> taken;
        taken.swap(m_lines);
        return taken;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_lines;
};

}  // namespace Vixora::VXHost

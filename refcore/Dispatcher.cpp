// The event thread of a device.
#include "refcore/Dispatcher.h"

#include "refcore/ThreadReaper.h"

namespace Vixora::RefCore {

Dispatcher::Dispatcher() : m_thread([this](std::stop_token stop) { Run(stop); }) {}

Dispatcher::~Dispatcher() {
    {
        // Under the mutex, so the thread sees the request before it waits or is woken by it.
        std::lock_guard lock(m_Mutex);
        m_thread.request_stop();
    }
    m_changed.notify_all();
    if (OnOwnThread()) {
        // The task under way is destroying this object; its thread ends when the task returns.
        // The thread only touches members until it leaves Run through the stop request, so the
        // reaper may join it after this object is gone.
        ThreadReaper::Instance().Adopt(std::move(m_thread));
    }
    // Otherwise the jthread's destructor joins it.
}

void Dispatcher::Post(std::function<void()> task) {
    {
        std::lock_guard lock(m_Mutex);
        m_queue.push_back(std::move(task));
        ++m_posted;
    }
    m_changed.notify_all();
}

void Dispatcher::Flush() {
    std::unique_lock lock(m_Mutex);
    if (OnOwnThread()) {
        m_finished += m_queue.size();
        m_queue.clear();
        return;
    }
    const std::uint64_t target = m_posted;
    m_changed.wait(lock, [&] { return m_finished >= target; });
}

bool Dispatcher::OnOwnThread() const {
    return std::this_thread::get_id() == m_thread.get_id();
}

void Dispatcher::Run(std::stop_token stop) {
    std::unique_lock lock(m_Mutex);
    while (true) {
        m_changed.wait(lock, [&] { return stop.stop_requested() || !m_queue.empty(); });
        if (stop.stop_requested()) {
            return;
        }
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A host's failure never ends the event thread.
        }
        task = nullptr;  // whatever the task holds goes before the next one runs
        if (stop.stop_requested()) {
            // The task ended this dispatcher (see the destructor); touch no member.
            return;
        }
        lock.lock();
        ++m_finished;
        m_changed.notify_all();
    }
}

}  // namespace Vixora::RefCore

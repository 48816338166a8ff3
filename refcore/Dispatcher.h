// A device's own event thread: runs posted deliveries one after another, in the order posted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace Vixora::RefCore {

// Hosts receive every event on this thread, never on a thread that is inside a call into the
// core. Post never waits for a delivery; a task that throws is contained and the next one runs.
class Dispatcher {
public:
    Dispatcher();
    // Ends the thread once the task under way returns; tasks not yet run are dropped. On the
    // dispatcher's own thread (the last handle of a device dropped by a listener) the thread
    // cannot join itself: the ThreadReaper joins it once the task returns.
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    void Post(std::function<void()> task);
    // Returns once every task posted before the call has run or been dropped. On the
    // dispatcher's own thread it cannot wait for itself and drops the tasks still queued instead.
    void Flush();
    bool OnOwnThread() const;

private:
    void Run(std::stop_token stop);

    // Guards the queue and the counters, and the stop request is made under it; never held while
    // a task runs.
    std::mutex m_Mutex;
    // Signals a posted task, a finished one and the stop request. The thread waits on it for a
    // task or the stop request, not through a wait that takes the stop token: such a wait
    // registers a stop callback, and the C++ library of the mingw-w64 toolchains (libstdc++ 12)
    // ends one that runs on another thread with a semaphore that can miss its wake-up where there
    // is no futex.
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    std::uint64_t m_posted = 0;    // tasks ever posted
    std::uint64_t m_finished = 0;  // tasks run or dropped
    std::jthread m_thread;         // last: starts once everything above exists
};

}  // namespace Vixora::RefCore

// Joins threads that could not be joined where they were ended.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

namespace Vixora::RefCore {

// A thread whose owner was destroyed on that very thread cannot join itself. The reaper adopts
// it and joins it when the library unloads. It never joins earlier: the adopted thread may still
// be inside a host's callback, and a join from another host thread could then wait on that host.
// Adoption happens only when a host drops a device's last handle from inside one of its events,
// so the list stays short.
class ThreadReaper {
public:
    static ThreadReaper& Instance();
    ~ThreadReaper();

    // Takes a thread whose stop was requested and which returns without touching its owner.
    void Adopt(std::jthread thread);

private:
    std::mutex m_Mutex;  // guards m_threads
    std::vector<std::jthread> m_threads;
};

}  // namespace Vixora::RefCore

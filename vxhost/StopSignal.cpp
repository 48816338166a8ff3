// Waiting for SIGINT or SIGTERM.
#include "vxhost/StopSignal.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>

namespace Vixora::VXHost {

StopSignal::StopSignal() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    // Only the calling thread's mask changes here; threads started later inherit it.
    pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
}

bool StopSignal::Wait(std::chrono::milliseconds timeout) {
    if (m_stopped) {
        return true;
    }
    // A negative timeout becomes a single poll. For example, 1500 ms splits into tv_sec 1 and
    // tv_nsec 500000000.
    if (timeout.count() < 0) {
        timeout = std::chrono::milliseconds(0);
    }
    timespec limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_nsec = static_cast<long>((timeout.count() % 1000) * 1000000);
    for (;;) {
        const int signal = sigtimedwait(&m_set, nullptr, &limit);
        if (signal > 0) {
            m_stopped = true;
            return true;
        }
        // An interrupted wait is retried with the same limit, so the whole timeout starts over.
        if (errno != EINTR) {
            return false;  // EAGAIN: the time is up
        }
    }
}

}  // namespace Vixora::VXHost

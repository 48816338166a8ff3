// StopSignal: SIGINT and SIGTERM taken as a request to stop, waited for with a time limit.
#pragma once

#include <chrono>

#include <signal.h>

namespace Vixora::VXHost {

// Blocks SIGINT and SIGTERM in the calling thread when made. Make it before any device starts:
// the core's threads inherit the mask, so that no thread dies of the signal and this one takes it
// through Wait. The mask is not restored at the end: the device threads that inherited it may
// still run then, and a signal that arrives during shutdown must not end the process half-way.
class StopSignal {
public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Waits up to `timeout` for SIGINT or SIGTERM; true once one came (and from then on).
    bool Wait(std::chrono::milliseconds timeout);
    bool Stopped() const { return m_stopped; }

private:
    sigset_t m_set;
    bool m_stopped = false;
};

}  // namespace Vixora::VXHost

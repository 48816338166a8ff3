// Ends the test program when something that must finish has not within its time.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace Vixora::Testing {

// Waits up to `limit` for `finished`; when it stays false, prints `what` and aborts. A deadlock
// cannot be reported as a failed assertion: the threads caught in it hold what the test would
// have to free on the way out, so the program ends at once instead of hanging until CTest's
// timeout.
inline void AbortUnlessFinished(const std::function<bool()>& finished, const char* what,
                                std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!finished()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "%s\n", what);
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace Vixora::Testing

// Tests of the re-entrant mutex and its guard.
#include "platform/RecursiveMutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace Vixora {
namespace {

using Platform::MutexGuard;
using Platform::RecursiveMutex;

bool FreeForAnotherThread(RecursiveMutex& m) {
    bool taken = false;
    std::thread other([&] {
        taken = m.try_lock();
        if (taken) {
            m.unlock();
        }
    });
    other.join();
    return taken;
}

TEST(RecursiveMutexTest, OwnerMayReenterAndOthersWaitUntilEveryGuardIsGone) {
    RecursiveMutex m;
    {
        MutexGuard outer(m);
        {
            MutexGuard inner(m);  // the owning thread takes it again
            EXPECT_FALSE(FreeForAnotherThread(m));
        }
        EXPECT_FALSE(FreeForAnotherThread(m));  // still held by the outer guard
    }
    EXPECT_TRUE(FreeForAnotherThread(m));
}

TEST(RecursiveMutexTest, GuardReleasesWhenAnExceptionLeaves) {
    RecursiveMutex m;
    EXPECT_THROW(
        {
            MutexGuard outer(m);
            MutexGuard inner(m);
            throw std::runtime_error("listener failed");
        },
        std::runtime_error);
    EXPECT_TRUE(FreeForAnotherThread(m));
}

}  // namespace
}  // namespace Vixora

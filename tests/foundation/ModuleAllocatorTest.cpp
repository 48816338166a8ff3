// Tests of the exported module allocator and its failure injection.
#include "foundation/ModuleAllocator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>

#include "api/VXAllocator.h"
#include "tests/support/BridgeTest.h"

namespace Vixora {
namespace {

using Foundation::ModuleAllocator;

class ModuleAllocatorTest : public Testing::BridgeTest {};

TEST_F(ModuleAllocatorTest, ReturnsUsableBlocksAndCountsThem) {
    const long start = ModuleAllocator::Outstanding();
    for (const int size : {0, 1, 2, 4096}) {
        SCOPED_TRACE(size);
        void* p = VXCoreInteropAlloc(size);
        ASSERT_NE(p, nullptr);  // never null, not even for zero bytes
        std::memset(p, 0xAB, static_cast<std::size_t>(size));
        EXPECT_EQ(ModuleAllocator::Outstanding(), start + 1);
        VXCoreInteropFree(p);
        EXPECT_EQ(ModuleAllocator::Outstanding(), start);
    }
    VXCoreInteropFree(nullptr);  // does nothing
    EXPECT_EQ(ModuleAllocator::Outstanding(), start);
}

TEST_F(ModuleAllocatorTest, NegativeSizeIsRefusedBeforeAnyAllocation) {
    const long start = ModuleAllocator::Outstanding();
    // One allocation may still succeed; a refused negative size must not use it up.
    ModuleAllocator::FailAfter(1);
    for (const int size : {-1, -2, INT_MIN}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(VXCoreInteropAlloc(size), std::bad_alloc);
    }
    EXPECT_EQ(ModuleAllocator::Outstanding(), start);
    void* p = VXCoreInteropAlloc(8);
    EXPECT_THROW(VXCoreInteropAlloc(8), std::bad_alloc);
    VXCoreInteropFree(p);
}

TEST_F(ModuleAllocatorTest, InjectedFailureHitsOnceAfterNSuccesses) {
    ModuleAllocator::FailAfter(2);
    void* first = VXCoreInteropAlloc(4);
    void* second = VXCoreInteropAlloc(4);
    EXPECT_THROW(VXCoreInteropAlloc(4), std::bad_alloc);
    void* afterwards = VXCoreInteropAlloc(4);  // injection is off again
    EXPECT_NE(afterwards, nullptr);
    for (void* p : {first, second, afterwards}) {
        VXCoreInteropFree(p);
    }
}

}  // namespace
}  // namespace Vixora

// Tests of the exported module allocator and its failure injection.
#include "foundation/ModuleAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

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

// Parts of a shared block: each is its own block of the size asked for, freed on its own, in any
// order and on any thread; the heap block goes with the last of them (LeakSanitizer and the
// address sanitizer check that it goes once, and after every part).
TEST_F(ModuleAllocatorTest, PartsOfASharedBlockAreFreedOneByOneAnywhere) {
    using SharedBlock = ModuleAllocator::SharedBlock;
    enum class Order { InTurn, Reversed, OneInsideTheScope, OnOtherThreads, MixedWithAnotherBlock };
    const int sizes[] = {2, 30, 0, 130};
    std::size_t bytes = 0;
    for (const int size : sizes) {
        bytes += SharedBlock::PartBytes(static_cast<std::size_t>(size));
    }
    const long start = ModuleAllocator::Outstanding();
    for (const Order order : {Order::InTurn, Order::Reversed, Order::OneInsideTheScope,
                              Order::OnOtherThreads, Order::MixedWithAnotherBlock}) {
        SCOPED_TRACE(static_cast<int>(order));
        std::vector<void*> parts;
        void* other = nullptr;
        {
            const SharedBlock shared(bytes);
            for (const int size : sizes) {
                void* p = VXCoreInteropAlloc(size);
                EXPECT_EQ(ModuleAllocator::SizeOf(p), static_cast<std::size_t>(size));
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
                std::memset(p, 0x5A, static_cast<std::size_t>(size));
                parts.push_back(p);
            }
            // The block is full: a further block is one of its own, and a part freed while the
            // scope is open is not counted twice.
            other = VXCoreInteropAlloc(8);
            if (order == Order::OneInsideTheScope) {
                VXCoreInteropFree(parts[1]);
                parts.erase(parts.begin() + 1);
            }
        }
        EXPECT_EQ(ModuleAllocator::Outstanding(), start + 5 - (order == Order::OneInsideTheScope));
        // The parts do not overlap: each still holds its own bytes.
        for (void* p : parts) {
            const auto* bytesOf = static_cast<const unsigned char*>(p);
            for (std::size_t i = 0; i < ModuleAllocator::SizeOf(p); ++i) {
                ASSERT_EQ(bytesOf[i], 0x5A);
            }
        }
        switch (order) {
            case Order::Reversed:
                std::reverse(parts.begin(), parts.end());
                [[fallthrough]];
            case Order::InTurn:
            case Order::OneInsideTheScope:
                for (void* p : parts) {
                    VXCoreInteropFree(p);
                }
                break;
            case Order::OnOtherThreads: {
                // Each thread frees one part and ends, taking off what it held back.
                std::vector<std::thread> threads;
                for (void* p : parts) {
                    threads.emplace_back([p] { VXCoreInteropFree(p); });
                }
                for (std::thread& t : threads) {
                    t.join();
                }
                break;
            }
            case Order::MixedWithAnotherBlock: {
                std::vector<void*> second;
                {
                    const SharedBlock shared(bytes);
                    for (const int size : sizes) {
                        second.push_back(VXCoreInteropAlloc(size));
                    }
                }
                for (std::size_t i = 0; i < parts.size(); ++i) {
                    VXCoreInteropFree(parts[i]);
                    VXCoreInteropFree(second[i]);
                }
                break;
            }
        }
        VXCoreInteropFree(other);
        EXPECT_EQ(ModuleAllocator::Outstanding(), start);
    }
}

// The shared heap block is the one allocation that can fail; carving a part from it cannot. A
// block too large for what is left, or a scope nested inside another, serves as usual.
TEST_F(ModuleAllocatorTest, SharedBlockFailsAsOneAllocationAndNests) {
    using SharedBlock = ModuleAllocator::SharedBlock;
    ModuleAllocator::FailAfter(0);
    EXPECT_THROW(SharedBlock(64), std::bad_alloc);
    ModuleAllocator::FailAfter(1);
    void* outerPart = nullptr;
    void* innerPart = nullptr;
    void* tooLarge = nullptr;
    {
        const SharedBlock outer(SharedBlock::PartBytes(4));
        {
            ModuleAllocator::FailAfter(-1);
            const SharedBlock inner(SharedBlock::PartBytes(4));
            ModuleAllocator::FailAfter(0);
            innerPart = VXCoreInteropAlloc(4);
        }
        outerPart = VXCoreInteropAlloc(4);
        EXPECT_THROW(VXCoreInteropAlloc(20), std::bad_alloc);  // too large: an allocation
        tooLarge = VXCoreInteropAlloc(20);
    }
    EXPECT_NE(innerPart, outerPart);
    for (void* p : {innerPart, outerPart, tooLarge}) {
        ASSERT_NE(p, nullptr);
        std::memset(p, 0, ModuleAllocator::SizeOf(p));
        VXCoreInteropFree(p);
    }
    const SharedBlock nothing(0);  // shares nothing, allocates nothing
    VXCoreInteropFree(VXCoreInteropAlloc(1));
}

}  // namespace
}  // namespace Vixora

// The module allocator and the two exported functions over it.
#include "foundation/ModuleAllocator.h"

#include <cstdlib>
#include <new>

#include "api/VXAllocator.h"

namespace Vixora::Foundation {

std::atomic<int> ModuleAllocator::s_failAfter{-1};
std::atomic<bool> ModuleAllocator::s_counting{false};
std::atomic<long> ModuleAllocator::s_outstanding{0};

void* ModuleAllocator::Allocate(int size) {
    // A negative size would read as a huge unsigned count; refuse it before asking the heap.
    if (size < 0) {
        throw std::bad_alloc();
    }
    int budget = s_failAfter.load(std::memory_order_relaxed);
    while (budget >= 0) {
        if (budget == 0) {
            s_failAfter.store(-1);
            throw std::bad_alloc();
        }
        if (s_failAfter.compare_exchange_weak(budget, budget - 1)) {
            break;
        }
    }
    // malloc itself: operator new would only add a layer over it.
    void* p = std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    if (s_counting.load(std::memory_order_relaxed)) {
        s_outstanding.fetch_add(1);
    }
    return p;
}

void ModuleAllocator::Free(void* p) noexcept {
    if (p != nullptr) {
        if (s_counting.load(std::memory_order_relaxed)) {
            s_outstanding.fetch_sub(1);
        }
        std::free(p);
    }
}

void ModuleAllocator::FailAfter(int n) noexcept {
    s_failAfter.store(n);
}

void ModuleAllocator::CountBlocks() noexcept {
    s_counting.store(true);
}

long ModuleAllocator::Outstanding() noexcept {
    return s_outstanding.load();
}

}  // namespace Vixora::Foundation

void* VX_CDECL VXCoreInteropAlloc(int size) {
    return Vixora::Foundation::ModuleAllocator::Allocate(size);
}

void VX_CDECL VXCoreInteropFree(void* p) {
    Vixora::Foundation::ModuleAllocator::Free(p);
}

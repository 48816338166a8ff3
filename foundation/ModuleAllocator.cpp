// The module allocator and the two exported functions over it.
#include "foundation/ModuleAllocator.h"

#include <new>

#include "api/VXAllocator.h"

namespace Vixora::Foundation {

std::atomic<int> ModuleAllocator::s_failAfter{-1};
std::atomic<long> ModuleAllocator::s_outstanding{0};

void* ModuleAllocator::Allocate(int size) {
    // A negative size would read as a huge unsigned count; refuse it before asking the heap.
    if (size < 0) {
        throw std::bad_alloc();
    }
    int budget = s_failAfter.load();
    while (budget >= 0) {
        if (budget == 0) {
            s_failAfter.store(-1);
            throw std::bad_alloc();
        }
        if (s_failAfter.compare_exchange_weak(budget, budget - 1)) {
            break;
        }
    }
    void* p = new char[static_cast<unsigned>(size)];
    s_outstanding.fetch_add(1);
    return p;
}

void ModuleAllocator::Free(void* p) noexcept {
    if (p != nullptr) {
        s_outstanding.fetch_sub(1);
        delete[] static_cast<char*>(p);
    }
}

void ModuleAllocator::FailAfter(int n) noexcept {
    s_failAfter.store(n);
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

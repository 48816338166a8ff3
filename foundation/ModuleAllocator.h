// The module allocator behind VXCoreInteropAlloc, with an injectable failure for tests.
#pragma once

#include <atomic>

namespace Vixora::Foundation {

// Allocations through VXCoreInteropAlloc. FailAfter lets tests make the n-th next allocation
// fail with std::bad_alloc (AddressSanitizer aborts on real exhaustion instead of throwing).
// Not exported: only code linked with the bridge's objects reaches it.
class ModuleAllocator {
public:
    static void* Allocate(int size);
    static void Free(void* p) noexcept;

    // The allocation after `n` successful ones fails; a negative n turns injection off.
    static void FailAfter(int n) noexcept;
    // Counting blocks is for tests, which turn it on before they allocate; a program that never
    // does pays no interlocked operation per block. It stays on once on.
    static void CountBlocks() noexcept;
    // Number of blocks handed out and not yet freed since counting was turned on.
    static long Outstanding() noexcept;

private:
    static std::atomic<int> s_failAfter;
    static std::atomic<bool> s_counting;
    static std::atomic<long> s_outstanding;
};

}  // namespace Vixora::Foundation

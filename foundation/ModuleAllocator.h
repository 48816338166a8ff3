// The module allocator behind VXCoreInteropAlloc, with an injectable failure for tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Vixora::Foundation {

// Allocations through VXCoreInteropAlloc. FailAfter lets tests make the n-th next allocation
// fail with std::bad_alloc (AddressSanitizer aborts on real exhaustion instead of throwing).
// Not exported: only code linked with the bridge's objects reaches it.
//
// Every block handed out is preceded by a header of kHeaderBytes that records the size asked for,
// so that SizeOf can bound the text of a VXString without reading it. A block is either one heap
// block of its own, or a part of a shared block (see SharedBlock): texts converted together take
// one heap block, and each part is still freed on its own, on any thread, in any order; the heap
// block goes when its last part and its SharedBlock have gone. Blocks stay 16-byte aligned.
class ModuleAllocator {
public:
    static constexpr std::size_t kHeaderBytes = 16;

    static void* Allocate(int size);
    static void Free(void* p) noexcept;
    // The size asked for when `p` (from Allocate, not null) was made.
    static std::size_t SizeOf(const void* p) noexcept {
        // The header's first field (see ModuleAllocator.cpp).
        return *reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(p) - kHeaderBytes);
    }

    // For the calling thread while it lives: blocks asked for through Allocate that fit in what
    // is left of one heap block of `bytes` (a sum of PartBytes) are carved from it instead of
    // being allocated one by one. The heap block's allocation is the one that may fail (and the
    // one that FailAfter counts). While it is open, the thread must not hand its parts to another
    // thread before the SharedBlock ends; after that they are ordinary blocks. Scopes may nest;
    // the innermost one serves.
    class SharedBlock {
    public:
        explicit SharedBlock(std::size_t bytes);
        ~SharedBlock();
        SharedBlock(const SharedBlock&) = delete;
        SharedBlock& operator=(const SharedBlock&) = delete;

        // What a block of `size` bytes takes from a shared block, header included.
        static constexpr std::size_t PartBytes(std::size_t size) {
            return kHeaderBytes + (size + kHeaderBytes - 1) / kHeaderBytes * kHeaderBytes;
        }

    private:
        friend class ModuleAllocator;

        // Null when nothing is shared (no bytes, or more than a shared block may hold).
        char* m_base = nullptr;
        char* m_cursor = nullptr;  // where the next part's header goes
        std::size_t m_left = 0;    // bytes after m_cursor
        std::int32_t m_carved = 0;
        SharedBlock* m_outer;  // the scope open on this thread before this one, or null
    };

    // The allocation after `n` successful ones fails; a negative n turns injection off.
    static void FailAfter(int n) noexcept;
    // Counting blocks is for tests, which turn it on before they allocate; a program that never
    // does pays no interlocked operation per block. It stays on once on. Parts of a shared block
    // count as blocks; the shared heap block itself does not.
    static void CountBlocks() noexcept;
    // Number of blocks handed out and not yet freed since counting was turned on.
    static long Outstanding() noexcept;

private:
    static void SpendBudget();
    [[gnu::noinline]] static void FreePart(void* header) noexcept;

    static std::atomic<int> s_failAfter;
    static std::atomic<bool> s_counting;
    static std::atomic<long> s_outstanding;
};

}  // namespace Vixora::Foundation

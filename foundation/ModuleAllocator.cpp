// The module allocator and the two exported functions over it.
#include "foundation/ModuleAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include "api/VXAllocator.h"
#include "platform/ThreadLocal.h"

namespace Vixora::Foundation {

namespace {

// Before every block. `back` is 0 for a heap block of its own (the header is the heap block's
// start), else the distance back from the header to the start of the shared heap block.
struct Header {
    std::uint32_t size;
    std::uint32_t back;
    std::uint64_t spare;
};
static_assert(sizeof(Header) == ModuleAllocator::kHeaderBytes && offsetof(Header, size) == 0);

// The start of a shared heap block: how many of its parts are not yet taken off. While its
// SharedBlock is open the count is kScopeHold and no other thread reaches the block, so the parts
// are counted once, with a plain store, when the scope ends. After that it only goes down.
struct SharedHead {
    std::atomic<std::int32_t> parts;
};
static_assert(sizeof(SharedHead) <= ModuleAllocator::kHeaderBytes);
constexpr std::int32_t kScopeHold = std::numeric_limits<std::int32_t>::max();

// The largest shared heap block: `back` must hold any offset in it, and it holds fewer parts than
// kScopeHold.
constexpr std::size_t kMaxShared = std::numeric_limits<std::uint32_t>::max() / 2;

void FreeShared(SharedHead* shared) noexcept {
    shared->~SharedHead();
    std::free(shared);
}

// Takes `parts` off the count; the step that takes the last frees the block. Nobody else can
// reach a block whose count is what this thread takes off: then no interlocked operation.
void ReleaseShared(SharedHead* shared, std::int32_t parts) noexcept {
    if (shared->parts.load(std::memory_order_acquire) == parts ||
        shared->parts.fetch_sub(parts, std::memory_order_acq_rel) == parts) {
        FreeShared(shared);
    }
}

// Parts of one shared block that this thread freed and has not yet taken off its count. The
// parts of a block mostly go one after another on one thread (a record and its texts), so they
// are counted here with plain operations, and the block is freed without an interlocked
// operation once every part still counted is one of these. A free of another block's part, and
// the thread's end, take them off. Holding them back only delays the block's end. Trivially
// destructible, so that reaching it is a plain thread-local access: the thread's end is heard
// through a PendingFlush, made on the thread's first shared free.
class PendingFrees {
public:
    void Add(SharedHead* shared) noexcept;

    // After `shared`'s count was set: frees it when every part left is one held back here.
    void Settle() noexcept {
        if (m_shared != nullptr && m_shared->parts.load(std::memory_order_acquire) == m_parts) {
            FreeShared(m_shared);
            m_shared = nullptr;
            m_parts = 0;
        }
    }

    bool Holds(const SharedHead* shared) const noexcept { return shared == m_shared; }

    void Flush() noexcept {
        if (m_shared != nullptr) {
            ReleaseShared(m_shared, m_parts);
            m_shared = nullptr;
            m_parts = 0;
        }
    }

    // At the thread's end: what is held goes, and parts freed later still on this thread (its
    // last destructors) are taken off at once.
    void End() noexcept {
        Flush();
        m_state = State::Ended;
    }

private:
    enum class State : unsigned char { Unwatched, Watched, Ended };

    void Watch() noexcept;

    SharedHead* m_shared;
    std::int32_t m_parts;
    State m_state;
};

// Ends the thread's PendingFrees when the thread ends.
class PendingFlush {
public:
    PendingFlush() = default;
    PendingFlush(const PendingFlush&) = delete;
    PendingFlush& operator=(const PendingFlush&) = delete;
    ~PendingFlush();
};

}  // namespace

// Per thread: the innermost open SharedBlock, and the parts held back.
VX_TLS_FAST static thread_local ModuleAllocator::SharedBlock* t_open = nullptr;
VX_TLS_FAST static thread_local PendingFrees t_pending;

PendingFlush::~PendingFlush() {
    t_pending.End();
}

void PendingFrees::Watch() noexcept {
    // The first use of a thread-local object with a destructor registers that destructor for the
    // thread's end; registering can fail only for want of memory, and then the parts go at once.
    try {
        static thread_local PendingFlush flush;
        static_cast<void>(flush);
        m_state = State::Watched;
    } catch (...) {
        m_state = State::Ended;
    }
}

void PendingFrees::Add(SharedHead* shared) noexcept {
    if (m_state != State::Watched) {
        if (m_state == State::Unwatched) {
            Watch();
        }
        if (m_state == State::Ended) {
            ReleaseShared(shared, 1);
            return;
        }
    }
    if (shared != m_shared) {
        Flush();
        m_shared = shared;
    }
    ++m_parts;
    Settle();
}

std::atomic<int> ModuleAllocator::s_failAfter{-1};
std::atomic<bool> ModuleAllocator::s_counting{false};
std::atomic<long> ModuleAllocator::s_outstanding{0};

void ModuleAllocator::SpendBudget() {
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
}

void* ModuleAllocator::Allocate(int size) {
    // A negative size would read as a huge unsigned count; refuse it before asking the heap.
    if (size < 0) {
        throw std::bad_alloc();
    }
    const auto bytes = static_cast<std::size_t>(size);
    Header* header = nullptr;
    if (SharedBlock* open = t_open;
        open != nullptr && SharedBlock::PartBytes(bytes) <= open->m_left) {
        header = reinterpret_cast<Header*>(open->m_cursor);
        header->back = static_cast<std::uint32_t>(open->m_cursor - open->m_base);
        open->m_cursor += SharedBlock::PartBytes(bytes);
        open->m_left -= SharedBlock::PartBytes(bytes);
        ++open->m_carved;
    } else {
        SpendBudget();
        // malloc itself: operator new would only add a layer over it.
        header = static_cast<Header*>(std::malloc(kHeaderBytes + bytes));
        if (header == nullptr) {
            throw std::bad_alloc();
        }
        header->back = 0;
    }
    header->size = static_cast<std::uint32_t>(bytes);
    if (s_counting.load(std::memory_order_relaxed)) {
        s_outstanding.fetch_add(1);
    }
    return header + 1;
}

void ModuleAllocator::Free(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    if (s_counting.load(std::memory_order_relaxed)) {
        s_outstanding.fetch_sub(1);
    }
    Header* const header = static_cast<Header*>(p) - 1;
    if (header->back == 0) {
        std::free(header);
    } else {
        FreePart(header);
    }
}

// Out of line, so that freeing a block of its own stays a short path.
void ModuleAllocator::FreePart(void* header) noexcept {
    t_pending.Add(reinterpret_cast<SharedHead*>(static_cast<char*>(header) -
                                                static_cast<Header*>(header)->back));
}

ModuleAllocator::SharedBlock::SharedBlock(std::size_t bytes) : m_outer(t_open) {
    if (bytes > 0 && bytes <= kMaxShared) {
        SpendBudget();
        m_base = static_cast<char*>(std::malloc(kHeaderBytes + bytes));
        if (m_base == nullptr) {
            throw std::bad_alloc();
        }
        ::new (static_cast<void*>(m_base)) SharedHead{kScopeHold};
        m_cursor = m_base + kHeaderBytes;
        m_left = bytes;
    }
    t_open = this;
}

ModuleAllocator::SharedBlock::~SharedBlock() {
    t_open = m_outer;
    if (m_base != nullptr) {
        // One count per part handed out. Parts freed meanwhile are held back in t_pending, or
        // (at the thread's end) already taken off the hold: only this thread has reached the
        // count so far, so plain operations set it.
        auto* const shared = reinterpret_cast<SharedHead*>(m_base);
        const std::int32_t left =
            shared->parts.load(std::memory_order_relaxed) - (kScopeHold - m_carved);
        if (left == 0) {
            FreeShared(shared);
            return;
        }
        shared->parts.store(left, std::memory_order_release);
        if (t_pending.Holds(shared)) {
            t_pending.Settle();
        }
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

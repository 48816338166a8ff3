// CoreStreamDouble: a scriptable core stream for the stream adapter tests.
#include "tests/stream/CoreStreamDouble.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/VXCoreException.h"
#include "runtime/Exception.h"

namespace Vixora::Testing {

// The bytes become the content of the runtime memory stream that serves every data member.
CoreStreamDouble::CoreStreamDouble(std::vector<std::uint8_t> initial)
    : m_memory(std::move(initial)) {}

CoreStreamDouble::~CoreStreamDouble() = default;

// Map assignment, so a later Fail for the same member replaces the earlier failure; nothing here
// removes one.
void CoreStreamDouble::Fail(Member member, Failure failure) {
    m_failures[member] = failure;
}

void CoreStreamDouble::RefuseSeeking() {
    for (Member m : {Member::Seek, Member::Length, Member::Position, Member::SetLength}) {
        Fail(m, Failure::NotSupported);
    }
}

// Every scripted member calls this before touching m_memory, so a failing call leaves content and
// position as they were; OutOfMemory throws std::bad_alloc, a standard exception outside the
// runtime's hierarchy.
void CoreStreamDouble::Enter(Member member) const {
    auto it = m_failures.find(member);
    if (it == m_failures.end()) {
        return;
    }
    switch (it->second) {
        case Failure::NotSupported:
            throw vxrt::NotSupportedException();
        case Failure::IO:
            throw vxrt::IOException(vxrt::String(u"device went away"));
        case Failure::Core:
            throw Core::VXCoreException(Core::ErrorCode::IOError, vxrt::String(u"core failure"));
        case Failure::Other:
            throw vxrt::InvalidOperationException();
        case Failure::OutOfMemory:
            throw std::bad_alloc();
    }
}

bool CoreStreamDouble::get_CanRead() {
    return m_memory.get_CanRead();
}
bool CoreStreamDouble::get_CanWrite() {
    return m_memory.get_CanWrite();
}
bool CoreStreamDouble::get_CanSeek() {
    // Any failure set for Seek, not only NotSupported, makes CanSeek false; failures set for
    // Length or Position leave it alone.
    return m_failures.count(Member::Seek) == 0 && m_memory.get_CanSeek();
}

std::int64_t CoreStreamDouble::get_Length() {
    Enter(Member::Length);
    return m_memory.get_Length();
}

std::int64_t CoreStreamDouble::get_Position() {
    Enter(Member::Position);
    return m_memory.get_Position();
}

void CoreStreamDouble::set_Position(std::int64_t value) {
    Enter(Member::Position);
    m_memory.set_Position(value);
}

std::int32_t CoreStreamDouble::Read(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                                    std::int32_t count) {
    // Logged before any failure, so readRequests also records the reads that then throw.
    readRequests.push_back(count);
    Enter(Member::Read);
    // Example: readsBeforeFailure 1 lets the first read through (1 becomes 0) and makes the second
    // throw IOException before any byte moves.
    if (readsBeforeFailure) {
        if (*readsBeforeFailure == 0) {
            throw vxrt::IOException(vxrt::String(u"connection lost"));
        }
        --*readsBeforeFailure;
    }
    // Example: count 10 with readLimits {4, 6} delivers at most 4, the next read at most 6, and
    // later reads up to their full count.
    std::int32_t limit = count;
    if (!readLimits.empty()) {
        limit = std::min(limit, readLimits.front());
        readLimits.pop_front();
    }
    const std::int32_t n = m_memory.Read(buffer, offset, limit);
    // The delivered bytes are already in the buffer; only the returned count is replaced.
    return reportedRead ? *reportedRead : n;
}

void CoreStreamDouble::Write(vxrt::Array<std::uint8_t> buffer, std::int32_t offset,
                             std::int32_t count) {
    Enter(Member::Write);
    m_memory.Write(buffer, offset, count);
}

std::int64_t CoreStreamDouble::Seek(std::int64_t offset, vxrt::SeekOrigin origin) {
    Enter(Member::Seek);
    return m_memory.Seek(offset, origin);
}

void CoreStreamDouble::SetLength(std::int64_t value) {
    Enter(Member::SetLength);
    m_memory.SetLength(value);
}

// Flush has no Member entry, so it can never be made to fail.
void CoreStreamDouble::Flush() {
    m_memory.Flush();
}

void CoreStreamDouble::Close() {
    // Counted before Enter, so a close that is made to fail still counts as one close.
    m_closes.fetch_add(1);
    Enter(Member::Close);
    m_memory.Close();
}

}  // namespace Vixora::Testing

// The lock table: grants, conflicts, refreshes, releases and expiry.
#include "refcore/http/WebDAVLocks.h"

#include <algorithm>
#include <cstdio>

namespace Vixora::RefCore {

namespace {

// A lock covers `uri` when it was taken on it exactly, or when it has depth infinity and `uri`
// lies below its root.
bool Covers(const WebDAVLock& lock, const std::string& uri) {
    return lock.root == uri || (lock.infinite && WebDAVLocks::IsWithin(uri, lock.root));
}

}  // namespace

// The '/' check after the prefix stops "/ab" from counting as below "/a", while "/a/b" does; a
// root of "/" contains every URI.
bool WebDAVLocks::IsWithin(const std::string& uri, const std::string& root) {
    if (root == "/" || uri == root) {
        return true;
    }
    return uri.size() > root.size() && uri.compare(0, root.size(), root) == 0 &&
           uri[root.size()] == '/';
}

// Callers must already hold m_Mutex. A lock whose expiry equals the current time counts as
// expired.
void WebDAVLocks::PurgeLocked() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_locks, [now](const WebDAVLock& l) { return l.expires <= now; });
}

std::string WebDAVLocks::NewToken() {
    const std::uint64_t a = m_random();
    const std::uint64_t b = m_random();
    char text[64];
    // Lays two random 64-bit draws out in UUID form, with a fixed version digit 4 and the 0x8000
    // variant bit set. Acquire calls it with m_Mutex held, so the generator is never used from two
    // threads at once.
    std::snprintf(text, sizeof text, "opaquelocktoken:%08x-%04x-4%03x-%04x-%012llx",
                  static_cast<unsigned>(a >> 32), static_cast<unsigned>((a >> 16) & 0xffff),
                  static_cast<unsigned>(a & 0xfff), static_cast<unsigned>(0x8000 | (b >> 52)),
                  static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return text;
}

std::vector<WebDAVLock> WebDAVLocks::Covering(const std::string& uri) {
    std::lock_guard lock(m_Mutex);
    PurgeLocked();
    std::vector<WebDAVLock> out;
    std::copy_if(m_locks.begin(), m_locks.end(), std::back_inserter(out),
                 [&](const WebDAVLock& l) { return Covers(l, uri); });
    return out;
}

// The arguments are the reverse of Covering's: this asks whether the lock's root is below `uri`,
// not whether the lock reaches down to `uri`.
std::vector<WebDAVLock> WebDAVLocks::Within(const std::string& uri) {
    std::lock_guard lock(m_Mutex);
    PurgeLocked();
    std::vector<WebDAVLock> out;
    std::copy_if(m_locks.begin(), m_locks.end(), std::back_inserter(out),
                 [&](const WebDAVLock& l) { return IsWithin(l.root, uri); });
    return out;
}

std::optional<WebDAVLock> WebDAVLocks::Acquire(const std::string& uri, bool exclusive,
                                               bool infinite, const std::string& ownerXml,
                                               std::int64_t seconds) {
    std::lock_guard lock(m_Mutex);
    PurgeLocked();
    for (const auto& held : m_locks) {
        // A new depth-infinity lock also overlaps locks held further down. For example, a shared
        // lock on "/a/b" blocks an exclusive infinite lock on "/a". Two shared locks never
        // conflict.
        const bool overlaps = Covers(held, uri) || (infinite && IsWithin(held.root, uri));
        if (overlaps && (exclusive || held.exclusive)) {
            return std::nullopt;
        }
    }
    WebDAVLock granted;
    granted.token = NewToken();
    granted.root = uri;
    granted.exclusive = exclusive;
    granted.infinite = infinite;
    granted.ownerXml = ownerXml;
    // A timeout of 0 or less becomes 1 second, and 7200 becomes kMaxSeconds.
    granted.seconds = std::clamp<std::int64_t>(seconds, 1, kMaxSeconds);
    granted.expires = std::chrono::steady_clock::now() + std::chrono::seconds(granted.seconds);
    m_locks.push_back(granted);
    return granted;
}

std::optional<WebDAVLock> WebDAVLocks::Refresh(const std::string& uri, const std::string& token,
                                               std::int64_t seconds) {
    std::lock_guard lock(m_Mutex);
    PurgeLocked();
    for (auto& held : m_locks) {
        // A depth-infinity lock on "/a" can be refreshed through "/a/b", since it covers that URI.
        if (held.token == token && Covers(held, uri)) {
            held.seconds = std::clamp<std::int64_t>(seconds, 1, kMaxSeconds);
            held.expires = std::chrono::steady_clock::now() + std::chrono::seconds(held.seconds);
            return held;
        }
    }
    return std::nullopt;
}

bool WebDAVLocks::Release(const std::string& uri, const std::string& token) {
    std::lock_guard lock(m_Mutex);
    PurgeLocked();
    const auto before = m_locks.size();
    std::erase_if(m_locks, [&](const WebDAVLock& l) { return l.token == token && Covers(l, uri); });
    return m_locks.size() != before;
}

// Only locks rooted at or below `uri` are dropped. An infinite lock on "/a" survives the removal
// of "/a/b".
void WebDAVLocks::RemoveWithin(const std::string& uri) {
    std::lock_guard lock(m_Mutex);
    std::erase_if(m_locks, [&](const WebDAVLock& l) { return IsWithin(l.root, uri); });
}

}  // namespace Vixora::RefCore

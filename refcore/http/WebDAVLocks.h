// The write locks that the server holds on the resources of one served file service.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Vixora::RefCore {

// One granted lock. `root` is the core URI it was taken on ("/" the service's root, folders
// without a trailing slash); a lock of depth infinity covers everything below its root too.
struct WebDAVLock {
    std::string token;  // "opaquelocktoken:<uuid>"
    std::string root;
    bool exclusive = true;
    bool infinite = false;
    std::string ownerXml;      // the owner element as the client sent it, or empty
    std::int64_t seconds = 0;  // the granted timeout
    std::chrono::steady_clock::time_point expires;
};

// Thread-safe: m_Mutex guards the table and is held only inside these members. Expired locks are
// dropped whenever the table is read.
class WebDAVLocks {
public:
    // The longest timeout granted; "Infinite" and longer requests get this.
    static constexpr std::int64_t kMaxSeconds = 3600;

    // Locks that cover `uri`: taken on it, or on a folder above it with depth infinity.
    std::vector<WebDAVLock> Covering(const std::string& uri);
    // Locks taken on `uri` or anywhere below it.
    std::vector<WebDAVLock> Within(const std::string& uri);
    // Grants a new lock unless it conflicts with one held (an exclusive lock conflicts with any
    // other lock on what it covers); nullopt on conflict.
    std::optional<WebDAVLock> Acquire(const std::string& uri, bool exclusive, bool infinite,
                                      const std::string& ownerXml, std::int64_t seconds);
    // Restarts the timeout of the lock with `token` when it covers `uri`.
    std::optional<WebDAVLock> Refresh(const std::string& uri, const std::string& token,
                                      std::int64_t seconds);
    // Releases the lock with `token` when it covers `uri`; false when there is none such.
    bool Release(const std::string& uri, const std::string& token);
    // Drops every lock taken on `uri` or below (it was deleted or moved away).
    void RemoveWithin(const std::string& uri);

    // Whether `uri` is `root` or below it.
    static bool IsWithin(const std::string& uri, const std::string& root);

private:
    void PurgeLocked();
    std::string NewToken();

    std::mutex m_Mutex;
    std::vector<WebDAVLock> m_locks;
    std::mt19937_64 m_random{std::random_device{}()};
};

}  // namespace Vixora::RefCore

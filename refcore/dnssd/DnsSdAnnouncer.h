// Announces a device's file services over HTTP by DNS-SD (`_webdav._tcp`, `_webdavs._tcp` when
// served over TLS only), so that file managers on the link list them; withdrawn when the
// announcer goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vixora::RefCore {

// Where an Avahi daemon runs and its client library is installed, an announcer registers one
// service per share with it and keeps it registered: renamed on a name collision, registered
// again when the daemon restarts or appears later. Without the library, the daemon or the system
// bus it says nothing and changes nothing: the device works the same. Builds without Avahi
// (Windows, 32-bit) have a stand-in that announces nothing.
//
// Threads: Avahi's own event thread (one per announcer) runs every exchange with the daemon;
// construction and destruction may happen on any thread, and the destructor returns once the
// daemon has been told to withdraw the shares (or the connection to it is gone).
class DnsSdAnnouncer {
public:
    struct Share {
        std::string name;      // the device's name (UTF-8)
        std::uint16_t port;    // where the HTTP endpoint listens
        std::string path;      // the share's path on the endpoint, e.g. "/services/dav/0/"
        std::string deviceId;  // carried in the TXT record as deviceid=
        // Served over TLS only: announced as _webdavs._tcp, which clients reach with https.
        bool encrypted = false;
    };

    // The DNS-SD service types of a WebDAV share over plain HTTP and over TLS.
    static constexpr const char* kServiceType = "_webdav._tcp";
    static constexpr const char* kEncryptedServiceType = "_webdavs._tcp";

    // Starts announcing `shares` of an endpoint bound to `address` (as in VX_HTTP_ADDRESS).
    // Nothing is announced for no shares, when VX_DNSSD is 0, or for an endpoint on a loopback
    // address, which no other machine reaches. The first share is announced under the device's
    // name, the n-th (from 1) as "NAME (n+1)"; a name is cut to DNS-SD's 63 bytes at a character
    // boundary, and an empty one is the device id. Never throws for a missing library or daemon.
    DnsSdAnnouncer(const std::string& address, std::vector<Share> shares);
    // Withdraws the announcement and ends Avahi's thread.
    ~DnsSdAnnouncer();
    DnsSdAnnouncer(const DnsSdAnnouncer&) = delete;
    DnsSdAnnouncer& operator=(const DnsSdAnnouncer&) = delete;

    // The instance names under which the daemon holds the shares now, after renames for
    // collisions; empty until it has established them, and while no daemon runs.
    std::vector<std::string> EstablishedNames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vixora::RefCore

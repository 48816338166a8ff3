// A device of another process, reached over HTTP at its endpoint: the client of its /vx/ routes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "refcore/DAVRecords.h"
#include "refcore/DeviceRecord.h"
#include "refcore/http/HttpDigest.h"

namespace Vixora::RefCore {

// Each call is one request on a connection of its own (closed after the answer), so calls from
// several threads at once need no lock; the object holds where the device is and, for
// PollListing, the registrar's last Digest challenge (under its own lock). Every call
// waits at most the timeout for each step (connect, send, answer); a poll waits its wait on top.
//
// Failures throw VXCoreException: DeviceUnreachable (5) when nothing answers at the address
// (refused, unreachable, no answer in time, an answer that breaks off), NotFound (2) for a route
// that the endpoint does not have, otherwise the code and message that the device answered.
// In builds without HTTP (HttpEndpoint::Available() false) every call throws DeviceUnreachable.
class RemoteDevice {
public:
    // With `fingerprint` (the one the device announced), every call goes over TLS and the device
    // must show that certificate (AuthenticationFailed, 12, before anything is sent otherwise);
    // without it, over plain HTTP.
    RemoteDevice(std::string host, std::uint16_t port,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30),
                 std::string fingerprint = {});

    // Succeeds when a device answers at the address.
    void Ping();
    // The device's current announcement.
    DeviceRecord Describe();
    void SendEvent(const NotifierEvent& event);
    // Registers with the device's master registrar, proving request.userName and
    // request.password with Digest authentication (the password itself never travels); returns
    // the registrar's device id. NotFound (2) when the device runs no registrar,
    // AuthenticationFailed (12) for credentials that it refuses.
    std::u16string Register(const RegistrationRequest& request);
    // Asks the registrar for its listing as the registered device `self` (with its endpoint's
    // port in self.httpPort), proving the account with Digest. The poll names the address of
    // this side of the connection, where the registrar's other devices reach this one. The
    // registrar's challenge is kept for the next polls, so a poll is one request while its
    // nonce lasts. NotFound (2) when the registrar does not know the device (any more),
    // AuthenticationFailed (12) for refused credentials.
    Listing PollListing(const std::u16string& userName, const std::u16string& password,
                        const DeviceRecord& self);
    // Tells the registrar that `deviceId` ended its registration.
    void Deregister(const std::u16string& registrarId, const std::u16string& deviceId);
    // Tells the device `deviceId` that the registrar dropped its registration.
    void EndRegistration(const std::u16string& deviceId, const std::u16string& registrarId);
    // Subscribes `subscriberId` to the changes of the file service at `serviceUrl` (its path
    // names the service, whatever host it names). NotFound (2) when none is served there.
    void Subscribe(const std::u16string& serviceUrl, const std::u16string& subscriberId);
    void Unsubscribe(const std::u16string& serviceUrl, const std::u16string& subscriberId);
    // The changes queued for `subscriberId`, oldest first, each naming the service by the URL
    // it subscribed with; waits up to `wait` (at most 20 s) for the first one, and returns an
    // empty list when none came. NotFound (2) when the device holds no subscription of it (it
    // was never made, or dropped after 60 s without a poll).
    std::vector<ChangeRecord> PollChanges(const std::u16string& subscriberId,
                                          std::chrono::milliseconds wait);
    // As PollChanges, also giving how many changes the device dropped since the last poll
    // because the subscriber's queue was full.
    struct Polled {
        std::vector<ChangeRecord> changes;
        std::size_t dropped = 0;
    };
    Polled Poll(const std::u16string& subscriberId, std::chrono::milliseconds wait);

    const std::string& Host() const { return m_host; }
    std::uint16_t Port() const { return m_port; }

private:
    const std::string m_host;
    const std::uint16_t m_port;
    const std::chrono::milliseconds m_timeout;
    const std::string m_fingerprint;
    std::mutex m_challengeMutex;  // guards the two below
    std::shared_ptr<const HttpDigest::Challenge> m_challenge;
    unsigned m_count = 0;  // the nonce count of the last answer to m_challenge
};

}  // namespace Vixora::RefCore

// The core's DAV client over HTTP: DAV requests as WebDAV requests to a server by URL.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "refcore/DAVRecords.h"

namespace Vixora::RefCore {

// Runs the DAV requests whose service URL is an http:// URL (the root collection of a file
// service: a device of ours, "http://host:port/services/dav/0/", or any WebDAV server) as
// WebDAV requests on a new connection each, with a deadline on every connect, read and write.
// Bodies stream both ways: an upload is pulled from the request's body as it is sent, a
// download's body reads the connection as its receiver pulls it.
//
// Failures come back in the response (ok false): the code and message that a server of ours
// carries in its error body, else the code of WebDAVStatus's table for the HTTP status with a
// message that quotes the status; DeviceUnreachable (5) when no connection can be made, Timeout
// (6) when the server stops answering, IOError (8) when a transfer breaks off.
//
// Digest authentication: a 401 with a Digest challenge is answered once with the user and
// password that `credentials` gives (asked only then, with no lock held); the challenge is kept
// per server so that later requests authenticate at once. Uploads announce
// "Expect: 100-continue", so a challenge costs no body bytes and the body is still there for the
// answer. Without credentials, or when they are refused, the failure is AuthenticationFailed
// (12).
//
// https:// URLs go over TLS on the same terms. The server's certificate is not checked against
// any authority: the first one a server shows is trusted and pinned (CertificatePins, kept in a
// file), and a later, different one fails the request with AuthenticationFailed (12) and a
// message saying the certificate changed, before anything is sent. A server is its host:port,
// or the device when the caller names it (Server): then the certificate must also be the one
// the device announces.
//
// Threads: Send may be called from several threads at once; the kept challenges are guarded by
// the client's one lock, which is never held during I/O or while credentials are asked for.
// Built where the HTTP libraries are (VX_HTTP); elsewhere every request fails NotSupported.
class WebDAVClient {
public:
    struct Credentials {
        std::u16string userName;
        std::u16string password;
    };
    using CredentialsSource = std::function<std::optional<Credentials>()>;

    // Whether `text` is an absolute http:// or https:// URL (the device id of a service reached
    // by URL).
    static bool IsHttpUrl(const std::u16string& text);

    // The pins of https servers are kept in `pinsFolder` (CertificatePins::kFileName), by
    // default in CertificatePins::DefaultFile().
    explicit WebDAVClient(CredentialsSource credentials,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30),
                          const std::filesystem::path& pinsFolder = {});
    ~WebDAVClient();
    WebDAVClient(const WebDAVClient&) = delete;
    WebDAVClient& operator=(const WebDAVClient&) = delete;

    // The device that serves `request.serviceUrl`, when the caller knows it from discovery or
    // a registrar: over https, its certificate is pinned by the device's id (wherever it
    // listens) and must be `fingerprint` when that is not empty.
    struct Server {
        std::u16string deviceId;
        std::string fingerprint;
    };

    // Runs one request on the service at `request.serviceUrl`. CopyRemote is not a request of
    // WebDAV (NotSupported): the device relays it as a download and an upload.
    DAVResponse Send(const DAVRequest& request, const Server& server = {});

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vixora::RefCore

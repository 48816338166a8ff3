// RemoteShare: a file service reached by its http:// URL (a device of ours or any WebDAV server),
// through a DAV client on a device of this process.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/VXCoreInterop.h"
#include "vxhost/HostDevice.h"
#include "vxhost/Registration.h"

namespace Vixora::VXHost {

class AccountProvider;

// The commands take whole URLs; the client is made for the service root that the URLs share and
// runs on the paths below it.
//
// Service root: a device of ours serves its file services at "/services/dav/N/", which is the
// root when a URL has it; any other server is taken whole from "/" (the paths then name the
// server's own layout, "/dav/a.txt" for example).
class RemoteShare {
public:
    struct Account {
        std::string user;
        std::string password;
    };

    // Whether `text` is an http:// or https:// URL with something after the scheme.
    static bool IsUrl(const std::string& text);
    // The service root of `url` ("http://h:p/services/dav/0/" or "http://h:p/").
    static std::string ServiceRoot(const std::string& url);
    // The path of `url` below its service root, percent-decoded, starting with '/'. Throws
    // std::invalid_argument on a malformed escape.
    static std::string PathBelowRoot(const std::string& url);

    // The file service of a device found by discovery, or listed by the master registrar that
    // the client device registers with first (with the account), and how long to wait until it
    // is seen (and for the registrar's answer).
    struct Device {
        std::string id;
        std::chrono::milliseconds timeout;
        std::optional<Registration::Address> registrar = std::nullopt;
    };

    // Starts the client device (with `account` as its credentials when given) and makes the DAV
    // client of `serviceRoot`.
    RemoteShare(const std::string& serviceRoot, const std::optional<Account>& account);
    // Starts a client device with broadcast discovery (registered with the device's registrar
    // when one is named), waits until it sees `device` and makes the DAV client of that device's
    // file service. Throws VXException with DeviceUnreachable when the device is not seen within
    // the timeout, AuthenticationFailed when the registrar refuses the registration.
    RemoteShare(const Device& device, const std::optional<Account>& account);
    ~RemoteShare();
    RemoteShare(const RemoteShare&) = delete;
    RemoteShare& operator=(const RemoteShare&) = delete;

    IDAVFileService& Client() { return *m_client; }

private:
    // Starts the client device from `params`, with the account when given.
    void StartDevice(StartupParams params, const std::optional<Account>& account);

    struct ClientDisposer {
        void operator()(IDAVFileService* p) const { p->Dispose(); }
    };

    std::unique_ptr<AccountProvider> m_account;  // outlives the device that asks it
    std::unique_ptr<HostDevice> m_device;
    std::unique_ptr<IDAVFileService, ClientDisposer> m_client;  // ended first
};

// Replaces every URL among a command's words by its path below the service root and returns
// that root. Throws std::invalid_argument when the URLs name different services or none is given.
std::string ResolveUrls(std::vector<std::string>& words);

}  // namespace Vixora::VXHost

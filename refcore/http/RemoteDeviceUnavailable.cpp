// A remote device where the HTTP libraries are not built: nothing is ever reached.
#include "refcore/http/RemoteDevice.h"

#include "core/VXCoreException.h"

namespace Vixora::RefCore {

namespace {

// Every member of RemoteDevice in this build ends here. Throwing DeviceUnreachable lets callers
// handle this build the same way as a device that never answers at its address.
[[noreturn]] void Unreachable() {
    throw Core::VXCoreException(Core::ErrorCode::DeviceUnreachable,
                                vxrt::String(u"This build reaches no device over HTTP."));
}

}  // namespace

// Keeps the address, timeout and fingerprint as given, so Host() and Port() still answer. Nothing
// is connected or checked here, and no call ever reads the timeout or fingerprint.
RemoteDevice::RemoteDevice(std::string host, std::uint16_t port, std::chrono::milliseconds timeout,
                           std::string fingerprint)
    : m_host(std::move(host)),
      m_port(port),
      m_timeout(timeout),
      m_fingerprint(std::move(fingerprint)) {}

void RemoteDevice::Ping() {
    Unreachable();
}
DeviceRecord RemoteDevice::Describe() {
    Unreachable();
}
void RemoteDevice::SendEvent(const NotifierEvent&) {
    Unreachable();
}
std::u16string RemoteDevice::Register(const RegistrationRequest&) {
    Unreachable();
}
// PollListing throws before it touches m_challenge or m_count, so in this build the challenge lock
// is never taken and the kept nonce count stays 0.
Listing RemoteDevice::PollListing(const std::u16string&, const std::u16string&,
                                  const DeviceRecord&) {
    Unreachable();
}
void RemoteDevice::Deregister(const std::u16string&, const std::u16string&) {
    Unreachable();
}
void RemoteDevice::EndRegistration(const std::u16string&, const std::u16string&) {
    Unreachable();
}
void RemoteDevice::Subscribe(const std::u16string&, const std::u16string&) {
    Unreachable();
}
void RemoteDevice::Unsubscribe(const std::u16string&, const std::u16string&) {
    Unreachable();
}
std::vector<ChangeRecord> RemoteDevice::PollChanges(const std::u16string&,
                                                    std::chrono::milliseconds) {
    Unreachable();
}
RemoteDevice::Polled RemoteDevice::Poll(const std::u16string&, std::chrono::milliseconds) {
    Unreachable();
}

}  // namespace Vixora::RefCore

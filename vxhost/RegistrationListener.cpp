// Hearing registration events.
#include "vxhost/RegistrationListener.h"

#include <string>

#include "vxhost/DeviceText.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {

// Logs one line per event, such as "TIME registration on USER", with the user converted from the
// core's text to UTF-8.
void RegistrationListener::VXRegistrationStateChanged(const VXString& user, bool on) {
    m_log.Record(Timestamp(std::chrono::system_clock::now()) + " registration " +
                 (on ? "on " : "off ") + Utf8(user));
}

// The password parameter is unnamed and never read; the host is printed as hostname:port without
// brackets, even for IPv6.
void RegistrationListener::VXRegistrationFailed(const RegistrarHost& host, const VXString& user,
                                                const VXString&) {
    m_log.Record(Timestamp(std::chrono::system_clock::now()) + " registration failed " +
                 Utf8(host.hostname) + ":" + std::to_string(host.port) + " " + Utf8(user));
}

}  // namespace Vixora::VXHost

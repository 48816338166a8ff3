// Registering a device with a master registrar and waiting for the registrar's answer.
#include "vxhost/Registration.h"

#include <stdexcept>

#include "vxhost/Text.h"

namespace Vixora::VXHost {

// A host containing ':' is taken as IPv6 and bracketed, so Text and Parse round-trip: {"::1",
// 4000} gives "[::1]:4000" and {"h", 80} gives "h:80".
std::string Registration::Address::Text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Registration::Address Registration::Parse(const std::string& text) {
    // The last colon splits off the port, so "[::1]:4000" splits at index 5; no colon, an empty
    // host part or an empty port is rejected here.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        throw std::invalid_argument("a registrar is HOST:PORT, not \"" + text + "\"");
    }
    std::string host = text.substr(0, colon);
    // `host` is not empty here because the colon is past index 0. "[::1]" becomes "::1", while
    // "[]" becomes empty and is rejected below.
    if (host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        throw std::invalid_argument("an IPv6 registrar is [HOST]:PORT, not \"" + text + "\"");
    }
    const std::string digits = text.substr(colon + 1);
    int port = 0;
    for (char c : digits) {
        // Testing the bound before each multiply keeps `int` from overflowing. For "700000", the
        // loop throws at the last digit because 70000 already exceeds the bound; for "70000" it
        // ends at 70000 and the range check rejects it.
        if (c < '0' || c > '9' || port > 65535) {
            throw std::invalid_argument("the registrar's port is not a number: \"" + text + "\"");
        }
        port = port * 10 + (c - '0');
    }
    // This also rejects port 0, such as "h:0" or "h:00".
    if (host.empty() || port < 1 || port > 65535) {
        throw std::invalid_argument("a registrar is HOST:PORT with PORT from 1 to 65535, not \"" +
                                    text + "\"");
    }
    return Address{host, port};
}

void Registration::Into(StartupParams& params, const Address& address) {
    // Any registrars already in `params` are replaced by this single-entry array.
    params.registrars = VXArray<RegistrarHost>(
        new VXArrayPrimitiveContainer<RegistrarHost>(new RegistrarHost[1], 1));
    params.registrars[0].hostname = ToVX(address.host);
    params.registrars[0].port = address.port;
}

Registration::Registration(HostDevice& device) : m_device(device) {
    // The listener stays registered for exactly the object's lifetime, so the destructor's removal
    // must stay paired with this call.
    m_device->AddMasterRegistrationStateListener(this);
}

Registration::~Registration() {
    m_device->RemoveMasterRegistrationStateListener(this);
}

Registration::Outcome Registration::Run(std::chrono::milliseconds timeout) {
    {
        std::lock_guard lock(m_Mutex);
        // Clearing the outcome under the lock keeps an answer left over from an earlier Run from
        // ending this one.
        m_outcome.reset();
    }
    // The request is made without holding the lock, so an answer that arrives during the call can
    // still take it. If that happens, the predicate below is already true and the wait returns at
    // once.
    m_device->AddDeviceToMRegistrar();
    std::unique_lock lock(m_Mutex);
    // The predicate absorbs spurious wakeups; only a set outcome or the timeout ends the wait.
    m_changed.wait_for(lock, timeout, [&] { return m_outcome.has_value(); });
    return m_outcome.value_or(Outcome::NoAnswer);
}

void Registration::VXRegistrationStateChanged(const VXString&, bool on) {
    // A state change to off does not end the wait; only on or a failure does, and the latest event
    // to arrive before Run reads the outcome wins.
    if (!on) {
        return;
    }
    std::lock_guard lock(m_Mutex);
    m_outcome = Outcome::Registered;
    m_changed.notify_all();
}

void Registration::VXRegistrationFailed(const RegistrarHost&, const VXString&, const VXString&) {
    std::lock_guard lock(m_Mutex);
    // The outcome is set and waiters are woken under the same lock Run waits on, so no
    // notification is lost.
    m_outcome = Outcome::Refused;
    m_changed.notify_all();
}

}  // namespace Vixora::VXHost

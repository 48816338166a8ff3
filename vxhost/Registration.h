// Registration: registering a started device of this process with one master registrar.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "api/VXCoreInterop.h"
#include "vxhost/HostDevice.h"

namespace Vixora::VXHost {

// Listens to the device's registration events from construction to destruction; Run asks the
// core to register (with the registrars of the device's parameters and the credentials of its
// provider) and waits for the outcome. Run is called on the owner's thread; the events arrive
// on the core's event thread and only set the outcome under the lock.
class Registration final : public IMasterRegistrationStateListener {
public:
    struct Address {
        std::string host;
        int port = 0;
        std::string Text() const;
    };
    // "HOST:PORT", PORT from 1 to 65535 (an IPv6 host in brackets: "[::1]:4000"). Throws
    // std::invalid_argument otherwise.
    static Address Parse(const std::string& text);
    // Makes `address` the only registrar of `params`.
    static void Into(StartupParams& params, const Address& address);

    explicit Registration(HostDevice& device);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    enum class Outcome { Registered, Refused, NoAnswer };
    // Registers and waits up to `timeout` for the registrar's answer.
    Outcome Run(std::chrono::milliseconds timeout);

    void VX_STDCALL VXRegistrationStateChanged(const VXString& user, bool on) override;
    void VX_STDCALL VXRegistrationFailed(const RegistrarHost& host, const VXString& user,
                                         const VXString& password) override;

private:
    HostDevice& m_device;
    std::mutex m_Mutex;  // guards m_outcome
    std::condition_variable m_changed;
    std::optional<Outcome> m_outcome;
};

}  // namespace Vixora::VXHost

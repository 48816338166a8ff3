// RegistrationListener: what vxhost hears of its device's registration with a master registrar.
#pragma once

#include "api/VXCoreInterop.h"
#include "vxhost/EventLog.h"

namespace Vixora::VXHost {

// Records "registration on USER", "registration off USER" or "registration failed HOST:PORT
// USER", timestamped, into the log given (the caller's, outliving this). Never records a
// password. Called on the core's threads.
class RegistrationListener final : public IMasterRegistrationStateListener {
public:
    explicit RegistrationListener(EventLog& log) : m_log(log) {}

    void VX_STDCALL VXRegistrationStateChanged(const VXString& user, bool on) override;
    void VX_STDCALL VXRegistrationFailed(const RegistrarHost& host, const VXString& user,
                                         const VXString& password) override;

private:
    EventLog& m_log;
};

}  // namespace Vixora::VXHost

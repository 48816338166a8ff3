// ResourceChangeListener: what vxhost hears of changed files on the devices whose shares it
// watches.
#pragma once

#include "api/VXCoreInterop.h"
#include "vxhost/EventLog.h"

namespace Vixora::VXHost {

// Records "change DEVICE-ID URI", timestamped, into the log given (the caller's, outliving
// this), and disposes the resource it is handed. One listener serves every client it is
// registered with. Called on any thread.
class ResourceChangeListener final : public IDAVChangeListener {
public:
    explicit ResourceChangeListener(EventLog& log) : m_log(log) {}

    void VX_STDCALL OnObjectsChanged(const VXString& deviceId, IDAVResource* resource) override;

private:
    EventLog& m_log;
};

}  // namespace Vixora::VXHost

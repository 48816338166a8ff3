// DeviceListener: what vxhost hears of devices appearing, changing, going and (dis)connecting.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "api/VXCoreInterop.h"
#include "vxhost/EventLog.h"

namespace Vixora::VXHost {

// Records one timestamped line per event into the log given ("device added ...", "device
// removed ID", "device changed ...", "device state ID connected") and keeps the last connection
// state heard of each device. Called on the core's threads; m_mutex guards the states. The log
// is the caller's and outlives this listener.
class DeviceListener final : public IDeviceChangeListener {
public:
    explicit DeviceListener(EventLog& log) : m_log(log) {}

    void VX_STDCALL OnDeviceAdded(DeviceSpec device) override;
    void VX_STDCALL OnDeviceRemoved(const VXString& id) override;
    void VX_STDCALL OnDeviceChanged(DeviceSpec device) override;
    void VX_STDCALL OnConnectionStateChanged(const VXString& id, ConnectionState state) override;

    // The last state heard of device `id`, if any.
    std::optional<ConnectionState> StateOf(const std::string& id) const;

private:
    EventLog& m_log;
    mutable std::mutex m_mutex;
    std::map<std::string, ConnectionState> m_states;
};

}  // namespace Vixora::VXHost

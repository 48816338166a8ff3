// Hearing device events.
#include "vxhost/DeviceListener.h"

#include "vxhost/DeviceText.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {

namespace {

// Each recorded line starts with the UTC time of its recording.
std::string Now() {
    return Timestamp(std::chrono::system_clock::now());
}

}  // namespace

void DeviceListener::OnDeviceAdded(DeviceSpec device) {
    // A device added before any state was heard for it is described with state "unknown".
    m_log.Record(Now() + " device added " + DescribeDevice(device, StateOf(Utf8(device.id))));
}

void DeviceListener::OnDeviceRemoved(const VXString& id) {
    const std::string name = Utf8(id);
    {
        // The lock covers only the map, never the recording into the log.
        std::lock_guard lock(m_mutex);
        // Forgetting the state means a device that comes back prints "unknown" until its next
        // state event.
        m_states.erase(name);
    }
    m_log.Record(Now() + " device removed " + name);
}

void DeviceListener::OnDeviceChanged(DeviceSpec device) {
    m_log.Record(Now() + " device changed " + DescribeDevice(device, StateOf(Utf8(device.id))));
}

void DeviceListener::OnConnectionStateChanged(const VXString& id, ConnectionState state) {
    const std::string name = Utf8(id);
    {
        std::lock_guard lock(m_mutex);
        // Inserts or overwrites, so the last state heard wins.
        m_states[name] = state;
    }
    m_log.Record(Now() + " device state " + name + " " + ConnectionStateName(state));
}

std::optional<ConnectionState> DeviceListener::StateOf(const std::string& id) const {
    // Returns a copy taken under the lock, since the core's threads may update the map at any
    // time.
    std::lock_guard lock(m_mutex);
    const auto found = m_states.find(id);
    if (found == m_states.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace Vixora::VXHost

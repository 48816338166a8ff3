// A device of this process.
#include "vxhost/HostDevice.h"

#include <thread>

#include <unistd.h>

#include "vxhost/Text.h"

namespace Vixora::VXHost {

HostDevice::HostDevice(const StartupParams& params) : m_core(CreateVXCore(params)) {}

StartupParams HostDevice::DiscoveryParams(const std::string& id, const std::string& name,
                                          DeviceType type) {
    StartupParams params;
    params.deviceID = ToVX(id);
    params.deviceName = ToVX(name);
    params.deviceType = type;
    // Broadcast discovery lets devices of other vxhost processes find this one, and this one find
    // them, without a known address.
    params.enableBroadcastDiscovery = true;
    return params;
}

std::string HostDevice::DefaultId(const std::string& role) {
    // With role "devices" and process id 4242 this gives "vxhost-devices-4242". Devices of one
    // process differ by role, and those of two processes differ by pid.
    return "vxhost-" + role + "-" + std::to_string(static_cast<long>(getpid()));
}

HostDevice::~HostDevice() {
    // Stop may throw VXException. It is caught so that Dispose still runs and the destructor never
    // throws.
    try {
        m_core->Stop();
    } catch (const VXException&) {
        // Stopping a device that ends anyway: nothing left to do about a failure.
    }
    m_core->Dispose();
}

bool HostDevice::WaitToSee(const std::u16string& id, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The list is fetched fresh on each round, so a device that appears during the wait is
        // found on the next pass.
        VXArray<DeviceSpec> devices = m_core->GetDeviceList();
        for (int i = 0; i < devices.GetCount(); ++i) {
            const VXChar* seen = devices[i].id.get();
            // Entries with a null id are skipped. The id is read as char16_t text so it can be
            // compared with `id`.
            if (seen != nullptr && std::u16string(reinterpret_cast<const char16_t*>(seen)) == id) {
                return true;
            }
        }
        // The deadline is checked only after a full scan, so a zero timeout still looks through
        // the list once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace Vixora::VXHost

// A device of this process.
#include "vxhost/HostDevice.h"

#include <thread>

namespace Vixora::VXHost {

HostDevice::HostDevice(const StartupParams& params) : m_core(CreateVXCore(params)) {}

HostDevice::~HostDevice() {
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
        VXArray<DeviceSpec> devices = m_core->GetDeviceList();
        for (int i = 0; i < devices.GetCount(); ++i) {
            const VXChar* seen = devices[i].id.get();
            if (seen != nullptr && std::u16string(reinterpret_cast<const char16_t*>(seen)) == id) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace Vixora::VXHost

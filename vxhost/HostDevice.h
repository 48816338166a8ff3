// HostDevice: one device of this process, made through the public API and ended with its scope.
#pragma once

#include <chrono>
#include <string>

#include "api/VXCoreInterop.h"

namespace Vixora::VXHost {

// Owns the core object that CreateVXCore made: the destructor stops it (when started) and
// disposes it. Not copyable; the core object is used from the thread that owns this.
class HostDevice {
public:
    explicit HostDevice(const StartupParams& params);
    // The parameters of a device that others find by broadcast discovery and that finds them.
    static StartupParams DiscoveryParams(const std::string& id, const std::string& name,
                                         DeviceType type = DeviceType::Computer);
    // An id for a device of this process in `role` ("vxhost-ROLE-PID"), distinct from the
    // devices of other vxhost processes on the network.
    static std::string DefaultId(const std::string& role);

    ~HostDevice();
    HostDevice(const HostDevice&) = delete;
    HostDevice& operator=(const HostDevice&) = delete;

    IVXCore* operator->() const { return m_core; }
    IVXCore* get() const { return m_core; }

    // Whether the device sees the device `id` within `timeout` (asked every few milliseconds).
    bool WaitToSee(const std::u16string& id, std::chrono::milliseconds timeout);

private:
    IVXCore* m_core;
};

}  // namespace Vixora::VXHost

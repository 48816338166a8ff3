// The core's description of one device and its services.
#pragma once

#include <cstdint>

#include "core/CoreApi.h"
#include "core/VXServiceSpec.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

// A plain record that the core fills and the bridge reads. Services may be null, and so may
// each of its elements.
class VXCORE_API VXDeviceSpec {
public:
    enum class DeviceType : std::int32_t {
        Unknown = 0,
        Computer = 1,
        Phone = 2,
        Tablet = 3,
        Server = 4,
    };

    DeviceType get_Type() const { return m_type; }
    void set_Type(DeviceType v) { m_type = v; }
    const vxrt::String& get_ID() const { return m_id; }
    void set_ID(vxrt::String v) { m_id = std::move(v); }
    const vxrt::String& get_Name() const { return m_name; }
    void set_Name(vxrt::String v) { m_name = std::move(v); }
    const vxrt::String& get_Status() const { return m_status; }
    void set_Status(vxrt::String v) { m_status = std::move(v); }
    const vxrt::String& get_OSVersion() const { return m_osVersion; }
    void set_OSVersion(vxrt::String v) { m_osVersion = std::move(v); }
    bool get_IsPrimary() const { return m_isPrimary; }
    void set_IsPrimary(bool v) { m_isPrimary = v; }
    const vxrt::Array<vxrt::Ref<VXServiceSpec>>& get_Services() const { return m_services; }
    void set_Services(vxrt::Array<vxrt::Ref<VXServiceSpec>> v) { m_services = std::move(v); }

private:
    DeviceType m_type = DeviceType::Unknown;
    vxrt::String m_id;
    vxrt::String m_name;
    vxrt::String m_status;
    vxrt::String m_osVersion;
    bool m_isPrimary = false;
    vxrt::Array<vxrt::Ref<VXServiceSpec>> m_services;
};

}  // namespace Vixora::Core

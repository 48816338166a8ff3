// The core's description of one service of a device.
#pragma once

#include <cstdint>

#include "core/CoreApi.h"
#include "runtime/String.h"

namespace Vixora::Core {

// A plain record that the core fills and the bridge reads.
class VXCORE_API VXServiceSpec {
public:
    enum class ServiceType : std::int32_t {
        Info = 0,
        FileService = 1,
        Notifier = 2,
        MediaServer = 3,
        Custom = 4,
        None = 5,
    };

    VXServiceSpec() = default;
    VXServiceSpec(vxrt::String url, ServiceType type, vxrt::String protocol)
        : m_url(std::move(url)), m_type(type), m_protocol(std::move(protocol)) {}

    const vxrt::String& get_URL() const { return m_url; }
    void set_URL(vxrt::String v) { m_url = std::move(v); }
    ServiceType get_Type() const { return m_type; }
    void set_Type(ServiceType v) { m_type = v; }
    const vxrt::String& get_Protocol() const { return m_protocol; }
    void set_Protocol(vxrt::String v) { m_protocol = std::move(v); }

private:
    vxrt::String m_url;
    ServiceType m_type = ServiceType::None;
    vxrt::String m_protocol;
};

}  // namespace Vixora::Core

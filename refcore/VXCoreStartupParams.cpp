// The startup parameters: a plain record of what a host asks of the core it creates.
#include "core/VXCoreStartupParams.h"

#include "core/ICredentialsProvider.h"
#include "core/IVXService.h"

namespace Vixora::Core {

// Hostname, port and extra text are stored as given. The port range and an empty hostname are not
// checked here; SettingsOf in the factory copies all three unchanged.
VXCoreStartupParams::RegistrarHost::RegistrarHost(vxrt::String hostname, std::int32_t port,
                                                  vxrt::String extra)
    : m_hostname(std::move(hostname)), m_port(port), m_extra(std::move(extra)) {}
VXCoreStartupParams::RegistrarHost::~RegistrarHost() = default;
// Each getter returns the stored value, so the factory reads a registrar exactly as it was
// constructed.
vxrt::String VXCoreStartupParams::RegistrarHost::get_Hostname() const {
    return m_hostname;
}
std::int32_t VXCoreStartupParams::RegistrarHost::get_Port() const {
    return m_port;
}
vxrt::String VXCoreStartupParams::RegistrarHost::get_Extra() const {
    return m_extra;
}

// Parameters can be set in any order and any number of times. Only the values present when the
// factory is called reach the device.
VXCoreStartupParams::VXCoreStartupParams() = default;
VXCoreStartupParams::~VXCoreStartupParams() = default;

// Every getter returns what was last set; arrays are the very array that was set.
#define VX_PARAM(Name, Type, field)                \
    Type VXCoreStartupParams::get_##Name() {       \
        return field;                              \
    }                                              \
    void VXCoreStartupParams::set_##Name(Type v) { \
        field = std::move(v);                      \
    }

// Each entry expands to a get_ and set_ pair over one field, with no validation. For example,
// set_ListeningPort(-1) is stored as -1, and only the code that uses the value can reject it.
VX_PARAM(DeviceName, vxrt::String, m_deviceName)
VX_PARAM(DeviceID, vxrt::String, m_deviceID)
VX_PARAM(DeviceType, VXDeviceSpec::DeviceType, m_deviceType)
VX_PARAM(Registrars, vxrt::Array<vxrt::Ref<VXCoreStartupParams::RegistrarHost>>, m_registrars)
VX_PARAM(Services, vxrt::Array<vxrt::Ref<IVXService>>, m_services)
VX_PARAM(EnableBroadcastDiscovery, bool, m_enableBroadcastDiscovery)
VX_PARAM(OpenListeningPort, bool, m_openListeningPort)
VX_PARAM(ListeningPort, std::int32_t, m_listeningPort)
VX_PARAM(CredentialsProvider, vxrt::Ref<ICredentialsProvider>, m_credentialsProvider)
VX_PARAM(AbsolutePathOfLocalDevices, vxrt::String, m_absolutePathOfLocalDevices)
VX_PARAM(Accountname, vxrt::String, m_accountname)
VX_PARAM(PredefinedServices, vxrt::Array<VXServiceSpec::ServiceType>, m_predefinedServices)

#undef VX_PARAM

}  // namespace Vixora::Core

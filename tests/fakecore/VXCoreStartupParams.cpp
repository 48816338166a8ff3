// The fake core's startup parameters: every member logs its call and may fail as scripted.
#include "core/VXCoreStartupParams.h"

#include "tests/fakecore/Script.h"

namespace Vixora::Core {

using FakeCore::Script;

namespace {
// A null array logs as null; otherwise only the length is logged, so three registrars log
// set_Registrars(len=3).
std::string Len(const auto& array) {
    return array.IsNull() ? std::string("null") : "len=" + std::to_string(array.Length());
}
}  // namespace

VXCoreStartupParams::RegistrarHost::RegistrarHost(vxrt::String hostname, std::int32_t port,
                                                  vxrt::String extra)
    : m_hostname(std::move(hostname)), m_port(port), m_extra(std::move(extra)) {
    // The fields are set before the script is entered, and a planned exception then aborts
    // construction; a host ("reg", 5060, null) logs RegistrarHost.ctor("reg",5060,null).
    Script::Get().Enter("RegistrarHost.ctor", Script::Arg(m_hostname) + "," +
                                                  Script::Arg(std::int64_t{m_port}) + "," +
                                                  Script::Arg(m_extra));
}
VXCoreStartupParams::RegistrarHost::~RegistrarHost() = default;
// The RegistrarHost getters bypass the script, so they neither log nor fail.
vxrt::String VXCoreStartupParams::RegistrarHost::get_Hostname() const {
    return m_hostname;
}
std::int32_t VXCoreStartupParams::RegistrarHost::get_Port() const {
    return m_port;
}
vxrt::String VXCoreStartupParams::RegistrarHost::get_Extra() const {
    return m_extra;
}

VXCoreStartupParams::VXCoreStartupParams() {
    // A planned exception makes construction throw; a ReturnNull plan is used up and ignored.
    Script::Get().Enter("VXCoreStartupParams.ctor");
}
VXCoreStartupParams::~VXCoreStartupParams() = default;

// The string getter bypasses the script; the setter logs the quoted value and can throw before
// assigning, which leaves the old value in place.
#define FAKE_STRING_PROPERTY(Name, field)                                      \
    vxrt::String VXCoreStartupParams::get_##Name() {                           \
        return field;                                                          \
    }                                                                          \
    void VXCoreStartupParams::set_##Name(vxrt::String v) {                     \
        Script::Get().Enter("VXCoreStartupParams.set_" #Name, Script::Arg(v)); \
        field = std::move(v);                                                  \
    }
// Unlike the string and scalar forms, the array getter also enters the script, so a test can fail
// or count reads of these properties.
#define FAKE_ARRAY_PROPERTY(Name, Type, field)                         \
    Type VXCoreStartupParams::get_##Name() {                           \
        Script::Get().Enter("VXCoreStartupParams.get_" #Name);         \
        return field;                                                  \
    }                                                                  \
    void VXCoreStartupParams::set_##Name(Type v) {                     \
        Script::Get().Enter("VXCoreStartupParams.set_" #Name, Len(v)); \
        field = std::move(v);                                          \
    }
// format turns the new value into the log argument; as with strings, a throw in Enter leaves the
// field unchanged.
#define FAKE_SCALAR_PROPERTY(Name, Type, field, format)                   \
    Type VXCoreStartupParams::get_##Name() {                              \
        return field;                                                     \
    }                                                                     \
    void VXCoreStartupParams::set_##Name(Type v) {                        \
        Script::Get().Enter("VXCoreStartupParams.set_" #Name, format(v)); \
        field = v;                                                        \
    }

namespace {
// Widens ints and enums to int64 for Arg, so an enum property logs its underlying number.
std::string Num(auto v) {
    return Script::Arg(static_cast<std::int64_t>(v));
}
std::string Flag(bool v) {
    return Script::Arg(v);
}
std::string Provider(const vxrt::Ref<ICredentialsProvider>& p) {
    // The provider's identity is not logged, only whether one was set: "provider" or "null".
    return p.IsNull() ? "null" : "provider";
}
}  // namespace

// Each expansion defines the get_ and set_ pair of one property, whose log name is
// VXCoreStartupParams.<get_ or set_><Name>.
FAKE_STRING_PROPERTY(DeviceName, m_deviceName)
FAKE_STRING_PROPERTY(DeviceID, m_deviceID)
FAKE_SCALAR_PROPERTY(DeviceType, VXDeviceSpec::DeviceType, m_deviceType, Num)
FAKE_ARRAY_PROPERTY(Registrars, vxrt::Array<vxrt::Ref<VXCoreStartupParams::RegistrarHost>>,
                    m_registrars)
FAKE_ARRAY_PROPERTY(Services, vxrt::Array<vxrt::Ref<IVXService>>, m_services)
FAKE_SCALAR_PROPERTY(EnableBroadcastDiscovery, bool, m_enableBroadcastDiscovery, Flag)
FAKE_SCALAR_PROPERTY(OpenListeningPort, bool, m_openListeningPort, Flag)
FAKE_SCALAR_PROPERTY(ListeningPort, std::int32_t, m_listeningPort, Num)
FAKE_SCALAR_PROPERTY(CredentialsProvider, vxrt::Ref<ICredentialsProvider>, m_credentialsProvider,
                     Provider)
FAKE_STRING_PROPERTY(AbsolutePathOfLocalDevices, m_absolutePathOfLocalDevices)
FAKE_STRING_PROPERTY(Accountname, m_accountname)
FAKE_ARRAY_PROPERTY(PredefinedServices, vxrt::Array<VXServiceSpec::ServiceType>,
                    m_predefinedServices)

}  // namespace Vixora::Core

// The core's startup parameters, from which VXCoreFactory creates a core.
#pragma once

#include <cstdint>

#include "core/CoreApi.h"
#include "core/VXDeviceSpec.h"
#include "core/VXServiceSpec.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

class IVXService;
class ICredentialsProvider;

// Defined by the linked core. Array getters return the very array that was last set, so that a
// caller may set an array of full length and then fill it in place.
class VXCORE_API VXCoreStartupParams {
public:
    // One master registrar: host name, port and a third text whose meaning belongs to the core.
    class VXCORE_API RegistrarHost {
    public:
        RegistrarHost(vxrt::String hostname, std::int32_t port, vxrt::String extra);
        virtual ~RegistrarHost();
        vxrt::String get_Hostname() const;
        std::int32_t get_Port() const;
        vxrt::String get_Extra() const;

    private:
        vxrt::String m_hostname;
        std::int32_t m_port;
        vxrt::String m_extra;
    };

    VXCoreStartupParams();
    virtual ~VXCoreStartupParams();

    virtual vxrt::String get_DeviceName();
    virtual void set_DeviceName(vxrt::String v);
    virtual vxrt::String get_DeviceID();
    virtual void set_DeviceID(vxrt::String v);
    virtual VXDeviceSpec::DeviceType get_DeviceType();
    virtual void set_DeviceType(VXDeviceSpec::DeviceType v);
    virtual vxrt::Array<vxrt::Ref<RegistrarHost>> get_Registrars();
    virtual void set_Registrars(vxrt::Array<vxrt::Ref<RegistrarHost>> v);
    virtual vxrt::Array<vxrt::Ref<IVXService>> get_Services();
    virtual void set_Services(vxrt::Array<vxrt::Ref<IVXService>> v);
    virtual bool get_EnableBroadcastDiscovery();
    virtual void set_EnableBroadcastDiscovery(bool v);
    virtual bool get_OpenListeningPort();
    virtual void set_OpenListeningPort(bool v);
    virtual std::int32_t get_ListeningPort();
    virtual void set_ListeningPort(std::int32_t v);
    virtual vxrt::Ref<ICredentialsProvider> get_CredentialsProvider();
    virtual void set_CredentialsProvider(vxrt::Ref<ICredentialsProvider> v);
    virtual vxrt::String get_AbsolutePathOfLocalDevices();
    virtual void set_AbsolutePathOfLocalDevices(vxrt::String v);
    virtual vxrt::String get_Accountname();
    virtual void set_Accountname(vxrt::String v);
    virtual vxrt::Array<VXServiceSpec::ServiceType> get_PredefinedServices();
    virtual void set_PredefinedServices(vxrt::Array<VXServiceSpec::ServiceType> v);

private:
    vxrt::String m_deviceName;
    vxrt::String m_deviceID;
    VXDeviceSpec::DeviceType m_deviceType = VXDeviceSpec::DeviceType::Unknown;
    vxrt::Array<vxrt::Ref<RegistrarHost>> m_registrars;
    vxrt::Array<vxrt::Ref<IVXService>> m_services;
    bool m_enableBroadcastDiscovery = false;
    bool m_openListeningPort = false;
    std::int32_t m_listeningPort = 0;
    vxrt::Ref<ICredentialsProvider> m_credentialsProvider;
    vxrt::String m_absolutePathOfLocalDevices;
    vxrt::String m_accountname;
    vxrt::Array<VXServiceSpec::ServiceType> m_predefinedServices;
};

}  // namespace Vixora::Core

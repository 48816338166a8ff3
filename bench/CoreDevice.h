// Core device records as the core reports them, for the benchmarks of conversions and deliveries.
#pragma once

#include "core/VXDeviceSpec.h"
#include "core/VXServiceSpec.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Bench {

// A computer with texts of everyday length and `services` DAV services.
inline vxrt::Ref<Core::VXDeviceSpec> MakeCoreDevice(int services) {
    auto device = vxrt::New<Core::VXDeviceSpec>();
    device->set_Type(Core::VXDeviceSpec::DeviceType::Computer);
    device->set_ID(vxrt::String(u"7f3c2a90-5d1e-4b8a-9c61-0e2d4f8a1b37"));
    device->set_Name(vxrt::String(u"Living-room computer"));
    device->set_Status(vxrt::String(u"online"));
    device->set_OSVersion(vxrt::String(u"Linux 6.1.0-18-amd64"));
    device->set_IsPrimary(true);
    auto list = vxrt::Array<vxrt::Ref<Core::VXServiceSpec>>::New(services);
    for (int i = 0; i < services; ++i) {
        list[i] = vxrt::New<Core::VXServiceSpec>(vxrt::String(u"http://192.168.1.20:8080/dav/"),
                                                 Core::VXServiceSpec::ServiceType::FileService,
                                                 vxrt::String(u"DAV/1"));
    }
    device->set_Services(list);
    return device;
}

}  // namespace Vixora::Bench

// Device records to device descriptions.
#include "refcore/DeviceRecordConverter.h"

#include <cstddef>
#include <memory>

namespace Vixora::RefCore {

using Core::VXDeviceSpec;
using Core::VXServiceSpec;

vxrt::Ref<VXDeviceSpec> DeviceRecordConverter::ToSpec(const DeviceRecord& record) {
    auto spec = vxrt::New<VXDeviceSpec>();
    spec->set_ID(vxrt::String(record.id));
    spec->set_Name(vxrt::String(record.name));
    spec->set_Type(static_cast<VXDeviceSpec::DeviceType>(record.type));
    spec->set_Status(vxrt::String(record.status));
    spec->set_OSVersion(vxrt::String(record.osVersion));
    spec->set_IsPrimary(record.isPrimary);
    auto services = vxrt::Array<vxrt::Ref<VXServiceSpec>>::New(
        static_cast<std::int32_t>(record.services.size()));
    for (std::int32_t i = 0; i < services.Length(); ++i) {
        const auto& s = record.services[static_cast<std::size_t>(i)];
        services[i] = vxrt::New<VXServiceSpec>(vxrt::String(s.url),
                                               static_cast<VXServiceSpec::ServiceType>(s.type),
                                               vxrt::String(s.protocol));
    }
    spec->set_Services(std::move(services));
    return spec;
}

vxrt::Ref<VXDeviceSpec> DeviceRecordConverter::Copy(const vxrt::Ref<VXDeviceSpec>& spec) {
    auto copy = vxrt::New<VXDeviceSpec>();
    copy->set_ID(spec->get_ID());
    copy->set_Name(spec->get_Name());
    copy->set_Type(spec->get_Type());
    copy->set_Status(spec->get_Status());
    copy->set_OSVersion(spec->get_OSVersion());
    copy->set_IsPrimary(spec->get_IsPrimary());
    const auto& from = spec->get_Services();
    const std::int32_t n = from.Length();
    auto services = vxrt::Array<vxrt::Ref<VXServiceSpec>>::New(n);
    // The new service records share one block: each element's handle is an aliasing handle
    // on it, so the block lives while any of them does, and each record is still its own.
    const std::shared_ptr<VXServiceSpec[]> records =
        std::make_shared<VXServiceSpec[]>(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const VXServiceSpec& s = *from[i];
        VXServiceSpec& record = records[static_cast<std::size_t>(i)];
        record.set_URL(s.get_URL());
        record.set_Type(s.get_Type());
        record.set_Protocol(s.get_Protocol());
        services[i] = vxrt::Ref<VXServiceSpec>(std::shared_ptr<VXServiceSpec>(records, &record));
    }
    copy->set_Services(std::move(services));
    return copy;
}

}  // namespace Vixora::RefCore

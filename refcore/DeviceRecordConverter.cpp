// Device records to device descriptions.
#include "refcore/DeviceRecordConverter.h"

#include <cstddef>

namespace Vixora::RefCore {

using Core::VXDeviceSpec;
using Core::VXServiceSpec;

// Builds a new description from the record, field by field, so the result shares no object with
// the record or with any other description made from it.
vxrt::Ref<VXDeviceSpec> DeviceRecordConverter::ToSpec(const DeviceRecord& record) {
    auto spec = vxrt::New<VXDeviceSpec>();
    spec->set_ID(vxrt::String(record.id));
    spec->set_Name(vxrt::String(record.name));
    spec->set_Type(static_cast<VXDeviceSpec::DeviceType>(record.type));
    spec->set_Status(vxrt::String(record.status));
    spec->set_OSVersion(vxrt::String(record.osVersion));
    spec->set_IsPrimary(record.isPrimary);
    // One entry per service record, kept in the record's order; an empty service list gives an
    // empty array.
    auto services = vxrt::Array<vxrt::Ref<VXServiceSpec>>::New(
        static_cast<std::int32_t>(record.services.size()));
    for (std::int32_t i = 0; i < services.Length(); ++i) {
        const auto& s = record.services[static_cast<std::size_t>(i)];
        // The record's type number is cast as it stands to the contract's ServiceType, as the
        // device type is above.
        services[i] = vxrt::New<VXServiceSpec>(vxrt::String(s.url),
                                               static_cast<VXServiceSpec::ServiceType>(s.type),
                                               vxrt::String(s.protocol));
    }
    spec->set_Services(std::move(services));
    return spec;
}

}  // namespace Vixora::RefCore

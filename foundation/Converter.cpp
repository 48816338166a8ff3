// Conversions of failures, records and enumerations between the core and the native API.
#include "foundation/Converter.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "api/VXArray.h"
#include "foundation/MarshalHelper.h"
#include "foundation/NativeArray.h"

namespace Vixora::Foundation {

namespace {

// Same number on both sides within [lo, hi], `fallback` outside.
template <class To, class From>
To KeepInRange(From value, std::int32_t lo, std::int32_t hi, To fallback) {
    const auto n = static_cast<std::int32_t>(value);
    return (n >= lo && n <= hi) ? static_cast<To>(n) : fallback;
}

// Service types: core value i (0 to 4) is native kNativeServiceTypes[i]. Core 5, native 0 and
// everything outside the table fall back to each side's "none of the known kinds".
constexpr ServiceType kNativeServiceTypes[] = {
    ServiceType::Info,        ServiceType::FileService, ServiceType::Notifier,
    ServiceType::MediaServer, ServiceType::Custom,
};

// Connection states, core to native; any core value missing here is native Unknown.
struct ConnectionStateRow {
    Core::ConnectionState core;
    ConnectionState native;
};
constexpr ConnectionStateRow kConnectionStates[] = {
    {Core::ConnectionState::Connecting, ConnectionState::Connecting},
    {Core::ConnectionState::Disconnected, ConnectionState::Disconnected},
    {Core::ConnectionState::Connected, ConnectionState::Connected},
};

VXException MakeException(VXErrorCode code, const vxrt::String& message) {
    const VXString text = MarshalHelper::ToString(message);
    return VXException(code, text.get());
}

}  // namespace

VXErrorCode Converter::Convert(Core::ErrorCode code) {
    return KeepInRange(code, 1, 13, VXErrorCode::Unknown);
}

Core::ErrorCode Converter::Convert(VXErrorCode code) {
    return KeepInRange(code, 1, 13, Core::ErrorCode::Unknown);
}

VXException Converter::Convert(const Core::VXCoreException& e) {
    return MakeException(Convert(e.get_Code()), e.Message());
}

VXException Converter::Convert(const vxrt::Exception& e) {
    return MakeException(VXErrorCode::Unknown, e.Message());
}

Core::VXCoreException Converter::Convert(VXException e) {
    return Core::VXCoreException(Convert(e.GetCode()),
                                 MarshalHelper::ToCoreString(e.GetDescription()));
}

ServiceSpec Converter::Convert(const vxrt::Ref<Core::VXServiceSpec>& spec) {
    ServiceSpec result;
    result.url = MarshalHelper::ToString(spec->get_URL());
    result.type = Convert(spec->get_Type());
    result.protocol = MarshalHelper::ToString(spec->get_Protocol());
    return result;
}

DeviceSpec Converter::Convert(const vxrt::Ref<Core::VXDeviceSpec>& spec) {
    DeviceSpec result;
    result.id = MarshalHelper::ToString(spec->get_ID());
    result.name = MarshalHelper::ToString(spec->get_Name());
    result.type = Convert(spec->get_Type());
    result.status = MarshalHelper::ToString(spec->get_Status());
    result.osVersion = MarshalHelper::ToString(spec->get_OSVersion());
    result.isPrimary = spec->get_IsPrimary() ? 1 : 0;
    const auto& services = spec->get_Services();
    if (!services.IsNull()) {
        result.services = NativeArray::OfRecords<ServiceSpec>(
            services.Length(), [&](int i, ServiceSpec& slot) { slot = Convert(services[i]); });
    }
    return result;
}

DeviceType Converter::Convert(Core::VXDeviceSpec::DeviceType type) {
    return KeepInRange(type, 0, 4, DeviceType::Unknown);
}

Core::VXDeviceSpec::DeviceType Converter::Convert(DeviceType type) {
    return KeepInRange(type, 0, 4, Core::VXDeviceSpec::DeviceType::Unknown);
}

ServiceType Converter::Convert(Core::VXServiceSpec::ServiceType type) {
    const auto n = static_cast<std::int32_t>(type);
    constexpr auto kCount = static_cast<std::int32_t>(std::size(kNativeServiceTypes));
    return (n >= 0 && n < kCount) ? kNativeServiceTypes[n] : ServiceType::None;
}

Core::VXServiceSpec::ServiceType Converter::Convert(ServiceType type) {
    // The same table read backwards, so that the two directions stay inverse.
    for (std::size_t i = 0; i < std::size(kNativeServiceTypes); ++i) {
        if (kNativeServiceTypes[i] == type) {
            return static_cast<Core::VXServiceSpec::ServiceType>(i);
        }
    }
    return Core::VXServiceSpec::ServiceType::None;
}

ConnectionState Converter::Convert(Core::ConnectionState state) {
    for (const ConnectionStateRow& row : kConnectionStates) {
        if (row.core == state) {
            return row.native;
        }
    }
    return ConnectionState::Unknown;
}

DAVPropertyTypes Converter::Convert(Core::VXDAVPropertyTypes type) {
    return KeepInRange(type, 0, 21, DAVPropertyTypes::Custom);
}

Core::VXDAVPropertyTypes Converter::Convert(DAVPropertyTypes type) {
    return KeepInRange(type, 0, 21, Core::VXDAVPropertyTypes::Custom);
}

DAVFileServiceMethodType Converter::Convert(Core::DAVFileServiceMethodType type) {
    return KeepInRange(type, 0, 12, DAVFileServiceMethodType::All);
}

Core::DAVFileServiceMethodType Converter::Convert(DAVFileServiceMethodType type) {
    return KeepInRange(type, 0, 12, Core::DAVFileServiceMethodType::All);
}

}  // namespace Vixora::Foundation

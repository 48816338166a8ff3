// Conversions of failures, records and enumerations between the core and the native API.
#include "foundation/Converter.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "api/VXArray.h"
#include "foundation/EnumRange.h"
#include "foundation/MarshalHelper.h"
#include "foundation/ModuleAllocator.h"
#include "foundation/NativeArray.h"
#include "foundation/RecordArrayContainer.h"

namespace Vixora::Foundation {

namespace {

// Same number on both sides within [lo, hi], `fallback` outside.
template <class To, class From>
To KeepInRange(From value, std::int32_t lo, std::int32_t hi, To fallback) {
    const auto n = static_cast<std::int32_t>(value);
    return (n >= lo && n <= hi) ? static_cast<To>(n) : fallback;
}

// Enumerations converted by number keep the same numbers on both sides: each side's named values
// are exactly 0 to the last one below, so a value added on one side only fails here.
constexpr std::int32_t kLastErrorCode = 13;
constexpr std::int32_t kLastDeviceType = 4;
constexpr std::int32_t kLastPropertyType = 21;
constexpr std::int32_t kLastMethodType = 12;
static_assert(EnumRange<VXErrorCode>::Is(0, kLastErrorCode) &&
              EnumRange<Core::ErrorCode>::Is(0, kLastErrorCode));
static_assert(EnumRange<DeviceType>::Is(0, kLastDeviceType) &&
              EnumRange<Core::VXDeviceSpec::DeviceType>::Is(0, kLastDeviceType));
static_assert(EnumRange<DAVPropertyTypes>::Is(0, kLastPropertyType) &&
              EnumRange<Core::VXDAVPropertyTypes>::Is(0, kLastPropertyType));
static_assert(EnumRange<DAVFileServiceMethodType>::Is(0, kLastMethodType) &&
              EnumRange<Core::DAVFileServiceMethodType>::Is(0, kLastMethodType));

// Service types: core value i (0 to 4) is native kNativeServiceTypes[i]. Core 5, native 0 and
// everything outside the table fall back to each side's "none of the known kinds".
constexpr ServiceType kNativeServiceTypes[] = {
    ServiceType::Info,        ServiceType::FileService, ServiceType::Notifier,
    ServiceType::MediaServer, ServiceType::Custom,
};
// Both sides know the table's kinds and their own "none" (core 5, native 0), and nothing else.
constexpr auto kServiceKinds = static_cast<std::int32_t>(std::size(kNativeServiceTypes));
static_assert(EnumRange<ServiceType>::Is(0, kServiceKinds) &&
              EnumRange<Core::VXServiceSpec::ServiceType>::Is(0, kServiceKinds));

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
// Every state of either side has a row, except each side's Unknown.
constexpr auto kConnectionRows = static_cast<std::int32_t>(std::size(kConnectionStates));
static_assert(EnumRange<ConnectionState>::Count() == kConnectionRows + 1 &&
              EnumRange<Core::ConnectionState>::Count() == kConnectionRows + 1);

// What the module allocator's block for the VXString of `text` takes from a shared block.
std::size_t TextBytes(const vxrt::String& text) {
    return text.IsNull() ? 0
                         : ModuleAllocator::SharedBlock::PartBytes(
                               (static_cast<std::size_t>(text.Length()) + 1) * sizeof(VXChar));
}

VXException MakeException(VXErrorCode code, const vxrt::String& message) {
    const VXString text = MarshalHelper::ToString(message);
    return VXException(code, text.get());
}

}  // namespace

VXErrorCode Converter::Convert(Core::ErrorCode code) {
    return KeepInRange(code, 1, kLastErrorCode, VXErrorCode::Unknown);
}

Core::ErrorCode Converter::Convert(VXErrorCode code) {
    return KeepInRange(code, 1, kLastErrorCode, Core::ErrorCode::Unknown);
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
    Convert(spec, result);
    return result;
}

DeviceSpec Converter::Convert(const vxrt::Ref<Core::VXDeviceSpec>& spec) {
    DeviceSpec result;
    Convert(spec, result);
    return result;
}

void Converter::Convert(const vxrt::Ref<Core::VXServiceSpec>& spec, ServiceSpec& into) {
    const Core::VXServiceSpec& from = *spec;
    into.url = MarshalHelper::ToString(from.get_URL());
    into.type = Convert(from.get_Type());
    into.protocol = MarshalHelper::ToString(from.get_Protocol());
}

void Converter::Convert(const vxrt::Ref<Core::VXDeviceSpec>& spec, DeviceSpec& into) {
    const Core::VXDeviceSpec& from = *spec;
    // The record's texts, its services' included, and its services array share one heap block:
    // each is still a block of its own that its string or array frees alone, whenever and
    // wherever that goes.
    const auto& services = from.get_Services();
    std::size_t bytes = TextBytes(from.get_ID()) + TextBytes(from.get_Name()) +
                        TextBytes(from.get_Status()) + TextBytes(from.get_OSVersion());
    const int serviceCount = services.IsNull() ? 0 : services.Length();
    for (int i = 0; i < serviceCount; ++i) {
        const Core::VXServiceSpec& service = *services[i];
        bytes += TextBytes(service.get_URL()) + TextBytes(service.get_Protocol());
    }
    if (serviceCount > 0) {
        // The services array joins the texts in the block.
        bytes += ModuleAllocator::SharedBlock::PartBytes(
            RecordArrayContainer<ServiceSpec>::Bytes(serviceCount));
    }
    const ModuleAllocator::SharedBlock texts(bytes);
    into.id = MarshalHelper::ToString(from.get_ID());
    into.name = MarshalHelper::ToString(from.get_Name());
    into.type = Convert(from.get_Type());
    into.status = MarshalHelper::ToString(from.get_Status());
    into.osVersion = MarshalHelper::ToString(from.get_OSVersion());
    into.isPrimary = from.get_IsPrimary() ? 1 : 0;
    NativeArray::OfRecordsInto(into.services, serviceCount,
                               [&](int i, ServiceSpec& slot) { Convert(services[i], slot); });
}

DeviceType Converter::Convert(Core::VXDeviceSpec::DeviceType type) {
    return KeepInRange(type, 0, kLastDeviceType, DeviceType::Unknown);
}

Core::VXDeviceSpec::DeviceType Converter::Convert(DeviceType type) {
    return KeepInRange(type, 0, kLastDeviceType, Core::VXDeviceSpec::DeviceType::Unknown);
}

ServiceType Converter::Convert(Core::VXServiceSpec::ServiceType type) {
    const auto n = static_cast<std::int32_t>(type);
    return (n >= 0 && n < kServiceKinds) ? kNativeServiceTypes[n] : ServiceType::None;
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
    return KeepInRange(type, 0, kLastPropertyType, DAVPropertyTypes::Custom);
}

Core::VXDAVPropertyTypes Converter::Convert(DAVPropertyTypes type) {
    return KeepInRange(type, 0, kLastPropertyType, Core::VXDAVPropertyTypes::Custom);
}

DAVFileServiceMethodType Converter::Convert(Core::DAVFileServiceMethodType type) {
    return KeepInRange(type, 0, kLastMethodType, DAVFileServiceMethodType::All);
}

Core::DAVFileServiceMethodType Converter::Convert(DAVFileServiceMethodType type) {
    return KeepInRange(type, 0, kLastMethodType, Core::DAVFileServiceMethodType::All);
}

}  // namespace Vixora::Foundation

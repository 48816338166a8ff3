// VXServiceCppPrxy: queries of a core service on behalf of a native host.
#include "facade/VXServiceCppPrxy.h"

#include <utility>

#include "foundation/BridgedCall.h"
#include "foundation/Converter.h"

namespace Vixora::Facade {

using Foundation::BridgedCall;
using Foundation::Converter;

VXServiceCppPrxy::VXServiceCppPrxy(vxrt::Ref<Core::IVXService> srv) noexcept
    : m_service(std::move(srv)) {}

VXServiceCppPrxy::~VXServiceCppPrxy() = default;

// Deletes the proxy, so the host must not use this pointer again; only the proxy's handle on the
// core service goes with it.
void VX_STDCALL VXServiceCppPrxy::Dispose() {
    delete this;
}

// A failing query reaches the host as VXException with code 0, unless the core threw a
// VXCoreException.
bool VX_STDCALL VXServiceCppPrxy::RequiresAuth() {
    return BridgedCall([&] { return m_service->get_RequiresAuth(); });
}

bool VX_STDCALL VXServiceCppPrxy::RequiresEncryption() {
    return BridgedCall([&] { return m_service->get_RequiresEncryption(); });
}

// A core service type outside the table's five known kinds comes back as ServiceType::None.
ServiceSpec VX_STDCALL VXServiceCppPrxy::GetServiceSpec() {
    return BridgedCall([&] { return Converter::Convert(m_service->get_ServiceSpec()); });
}

// The startup conversion puts this very handle into the core's services array.
vxrt::Ref<Core::IVXService> VXServiceCppPrxy::GetManagedService() {
    return m_service;
}

}  // namespace Vixora::Facade

// InfoServiceCppPrxy: information-service queries on behalf of a native host, and the two
// information-service factories.
#include "facade/InfoServiceCppPrxy.h"

#include <utility>

#include "core/VXInfoServiceFactory.h"
#include "facade/VXCoreCppPrxy.h"
#include "facade/VXServiceCppPrxy.h"
#include "foundation/BridgedCall.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"

namespace Vixora::Facade {

using Foundation::BridgedCall;
using Foundation::Converter;
using Foundation::MarshalHelper;

// Adopts an existing core client by moving its handle in.
InfoServiceCppPrxy::InfoServiceCppPrxy(vxrt::Ref<Core::IVXInfoService> srv) noexcept
    : m_infoService(std::move(srv)) {}

// Any core failure while converting the id or creating the client propagates from here, which is
// why the factory wraps this constructor.
InfoServiceCppPrxy::InfoServiceCppPrxy(const VXString& deviceid, const VXCoreCppPrxy& core)
    : m_infoService(Core::VXInfoServiceFactory::CreateInfoServiceClient(
          MarshalHelper::ToCoreString(deviceid), core.GetManagedCore())) {}

InfoServiceCppPrxy::~InfoServiceCppPrxy() = default;

void VX_STDCALL InfoServiceCppPrxy::Dispose() {
    // Deleting the proxy releases only its handle; the core client lives on while other references
    // hold it. The proxy must not be used after this call.
    delete this;
}

bool VX_STDCALL InfoServiceCppPrxy::Ping() {
    // BridgedCall turns a core failure into a VXException for the host, and the handle stays valid
    // for later calls.
    return BridgedCall([&] { return m_infoService->Ping(); });
}

DeviceSpec VX_STDCALL InfoServiceCppPrxy::GetDeviceSpecification() {
    // The conversion runs inside the bridged call too, so a failure while converting also reaches
    // the host as a VXException.
    return BridgedCall([&] { return Converter::Convert(m_infoService->GetDeviceSpecification()); });
}

}  // namespace Vixora::Facade

// Both factories run in the bridged-call frame, so a host sees only VXException.
Vixora::IVXService* VX_CDECL CreateInfoService() {
    return Vixora::Foundation::BridgedCall([]() -> Vixora::IVXService* {
        // The core service is created and wrapped inside the frame, so a failure in either step
        // surfaces as a VXException.
        return new Vixora::Facade::VXServiceCppPrxy(
            Vixora::Core::VXInfoServiceFactory::CreateInfoService());
    });
}

Vixora::IInfoService* VX_CDECL CreateInfoServiceClient(const Vixora::VXString& deviceid,
                                                       Vixora::IVXCore* core) {
    // Finds the library's own core object behind the host's IVXCore. When it yields null, the
    // factory returns null without raising anything.
    const auto* own = Vixora::Facade::VXCoreCppPrxy::FromInterface(core);
    if (own == nullptr) {
        return nullptr;
    }
    // Capturing by reference is fine here because the lambda runs before this call returns.
    return Vixora::Foundation::BridgedCall([&]() -> Vixora::IInfoService* {
        return new Vixora::Facade::InfoServiceCppPrxy(deviceid, *own);
    });
}

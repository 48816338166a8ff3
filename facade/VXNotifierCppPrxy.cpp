// VXNotifierCppPrxy: events sent through the core's notifier on behalf of a native host.
#include "facade/VXNotifierCppPrxy.h"

#include <utility>

#include "foundation/BridgedCall.h"
#include "foundation/MarshalHelper.h"

namespace Vixora::Facade {

using Foundation::BridgedCall;
using Foundation::MarshalHelper;

VXNotifierCppPrxy::VXNotifierCppPrxy(vxrt::Ref<Core::IVXNotifier> notifier) noexcept
    : m_notifier(std::move(notifier)) {}

VXNotifierCppPrxy::~VXNotifierCppPrxy() = default;

void VX_STDCALL VXNotifierCppPrxy::Dispose() {
    delete this;
}

// Runs in the bridged-call frame like every other proxy operation, so a failing core reaches the
// host as VXException.
void VX_STDCALL VXNotifierCppPrxy::SendEvent(const VXString& evtType, const VXString& payload) {
    BridgedCall([&] {
        m_notifier->SendEvent(MarshalHelper::ToCoreString(evtType),
                              MarshalHelper::ToCoreString(payload));
    });
}

}  // namespace Vixora::Facade

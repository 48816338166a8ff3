// DAVChangeListenerCppPrxy: a host's file service reports a change to the core's listener.
#include "dav_host/DAVChangeListenerCppPrxy.h"

#include <utility>

#include "dav_host/DAVResourceNetPrxy.h"
#include "foundation/BridgedCall.h"
#include "foundation/MarshalHelper.h"

namespace Vixora::DAVHost {

using Foundation::BridgedCall;
using Foundation::MarshalHelper;

DAVChangeListenerCppPrxy::DAVChangeListenerCppPrxy(
    vxrt::Ref<Core::IDAVChangeListener> coreListener) noexcept
    : m_coreListener(std::move(coreListener)) {}

DAVChangeListenerCppPrxy::~DAVChangeListenerCppPrxy() = default;

void VX_STDCALL DAVChangeListenerCppPrxy::Dispose() {
    delete this;
}

void VX_STDCALL DAVChangeListenerCppPrxy::OnObjectsChanged(const VXString& deviceId,
                                                           IDAVResource* pResource) {
    BridgedCall([&] {
        const vxrt::Ref<DAVResourceNetPrxy> resource = DAVResourceNetPrxy::Adopt(pResource);
        try {
            m_coreListener->OnObjectsChanged(MarshalHelper::ToCoreString(deviceId), resource);
        } catch (...) {
            // The core did not take the change: nobody else will end the resource.
            resource->Dispose();
            throw;
        }
    });
}

}  // namespace Vixora::DAVHost

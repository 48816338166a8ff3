// DAVChangeListenerNetPrxy: changes reported by a core DAV client delivered to a native listener.
#include "dav_client/DAVChangeListenerNetPrxy.h"

#include <memory>
#include <utility>

#include "dav_client/DAVResourceCppPrxy.h"
#include "foundation/MarshalHelper.h"

namespace Vixora::DAVClient {

using Foundation::MarshalHelper;

DAVChangeListenerNetPrxy::DAVChangeListenerNetPrxy(Vixora::IDAVChangeListener* listener) noexcept
    : DetachableListener(listener) {}

DAVChangeListenerNetPrxy::~DAVChangeListenerNetPrxy() = default;

void DAVChangeListenerNetPrxy::OnObjectsChanged(vxrt::String deviceId,
                                                vxrt::Ref<Core::IDAVResource> resource) {
    if (resource.IsNull()) {
        return;
    }
    Deliver([&](Vixora::IDAVChangeListener& listener) {
        // The wrapper is the listener's once the call begins; until then a failure (of the
        // device id's copy) ends it here.
        auto wrapper = std::make_unique<DAVResourceCppPrxy>(std::move(resource));
        const VXString id = MarshalHelper::ToString(deviceId);
        listener.OnObjectsChanged(id, wrapper.release());
    });
}

void DAVChangeListenerNetPrxy::Dispose() {
    Detach();
}

}  // namespace Vixora::DAVClient

// DAVResourceCppPrxy: native access to a core DAV resource, its properties and children.
#include "dav_client/DAVResourceCppPrxy.h"

#include <utility>

#include "dav_client/DAVPropertyCppPrxy.h"
#include "foundation/BridgedCall.h"
#include "foundation/MarshalHelper.h"
#include "foundation/NativeArray.h"

namespace Vixora::DAVClient {

using Foundation::BridgedCall;
using Foundation::MarshalHelper;
using Foundation::NativeArray;

namespace {

// One new wrapper per element of a core sequence, in order; a null or empty sequence gives an
// array without container.
template <class NativeI, class Proxy, class CoreElement>
VXArray<NativeI*> WrapAll(const vxrt::Array<CoreElement>& items) {
    if (items.IsNull()) {
        return VXArray<NativeI*>();
    }
    return NativeArray::OfInterfaces<NativeI>(
        items.Length(), [&](int i) -> NativeI* { return new Proxy(items[i]); });
}

}  // namespace

DAVResourceCppPrxy::DAVResourceCppPrxy(vxrt::Ref<Core::IDAVResource> res)
    : m_coreResource(std::move(res)) {}

DAVResourceCppPrxy::~DAVResourceCppPrxy() = default;

void VX_STDCALL DAVResourceCppPrxy::Dispose() {
    delete this;
}

bool VX_STDCALL DAVResourceCppPrxy::IsFolder() {
    if (m_coreResource.IsNull()) {
        return false;
    }
    return BridgedCall([&] { return m_coreResource->get_IsFolder(); });
}

VXString VX_STDCALL DAVResourceCppPrxy::GetURI() {
    if (m_coreResource.IsNull()) {
        return VXString();
    }
    return BridgedCall([&] { return MarshalHelper::ToString(m_coreResource->get_URI()); });
}

VXArray<IDAVProperty*> VX_STDCALL DAVResourceCppPrxy::GetProperties() {
    if (m_coreResource.IsNull()) {
        return VXArray<IDAVProperty*>();
    }
    return BridgedCall([&] {
        return WrapAll<IDAVProperty, DAVPropertyCppPrxy>(m_coreResource->get_Properties());
    });
}

VXArray<IDAVResource*> VX_STDCALL DAVResourceCppPrxy::GetChildNodes() {
    if (m_coreResource.IsNull()) {
        return VXArray<IDAVResource*>();
    }
    return BridgedCall([&] {
        return WrapAll<IDAVResource, DAVResourceCppPrxy>(m_coreResource->get_ChildNodes());
    });
}

VXString VX_STDCALL DAVResourceCppPrxy::GetUTCResponseTime() {
    if (m_coreResource.IsNull()) {
        return VXString();
    }
    return BridgedCall(
        [&] { return MarshalHelper::ToString(m_coreResource->get_UTCResponseTime()); });
}

}  // namespace Vixora::DAVClient

// DAVResourceCppPrxy: native access to a core DAV resource, its properties and children.
#include "dav_client/DAVResourceCppPrxy.h"

#include <utility>

#include "dav_client/DAVPropertyCppPrxy.h"
#include "foundation/BridgedCall.h"
#include "foundation/MarshalHelper.h"
#include "foundation/ProxyArray.h"

namespace Vixora::DAVClient {

using Foundation::BridgedCall;
using Foundation::MarshalHelper;
using Foundation::ProxyArray;

namespace {

// The one shape of every read: a wrapper over no core resource answers the empty value of the
// result (false, no text, an array without container) without a core call; otherwise the body
// runs against the resource in the bridged-call frame.
template <class Body>
auto Ask(const vxrt::Ref<Core::IDAVResource>& resource, Body&& body) -> decltype(body(*resource)) {
    if (resource.IsNull()) {
        return {};
    }
    return BridgedCall([&] { return body(*resource); });
}

}  // namespace

DAVResourceCppPrxy::DAVResourceCppPrxy(vxrt::Ref<Core::IDAVResource> res)
    : m_coreResource(std::move(res)) {}

DAVResourceCppPrxy::~DAVResourceCppPrxy() = default;

void VX_STDCALL DAVResourceCppPrxy::Dispose() {
    delete this;
}

bool VX_STDCALL DAVResourceCppPrxy::IsFolder() {
    return Ask(m_coreResource, [](Core::IDAVResource& r) { return r.get_IsFolder(); });
}

VXString VX_STDCALL DAVResourceCppPrxy::GetURI() {
    return Ask(m_coreResource,
               [](Core::IDAVResource& r) { return MarshalHelper::ToString(r.get_URI()); });
}

VXArray<IDAVProperty*> VX_STDCALL DAVResourceCppPrxy::GetProperties() {
    return Ask(m_coreResource, [](Core::IDAVResource& r) {
        return ProxyArray::ToNative<IDAVProperty, DAVPropertyCppPrxy>(r.get_Properties());
    });
}

VXArray<IDAVResource*> VX_STDCALL DAVResourceCppPrxy::GetChildNodes() {
    return Ask(m_coreResource, [](Core::IDAVResource& r) {
        return ProxyArray::ToNative<IDAVResource, DAVResourceCppPrxy>(r.get_ChildNodes());
    });
}

VXString VX_STDCALL DAVResourceCppPrxy::GetUTCResponseTime() {
    return Ask(m_coreResource, [](Core::IDAVResource& r) {
        return MarshalHelper::ToString(r.get_UTCResponseTime());
    });
}

}  // namespace Vixora::DAVClient

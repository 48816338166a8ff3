// DAVResourceNetPrxy: the core reads a native DAV resource, its properties and children.
#include "dav_host/DAVResourceNetPrxy.h"

#include "core/ErrorCode.h"
#include "core/VXCoreException.h"
#include "dav_host/DAVPropertyNetPrxy.h"
#include "foundation/MarshalHelper.h"
#include "foundation/ProxyArray.h"

namespace Vixora::DAVHost {

using Foundation::MarshalHelper;

namespace {

// All five setters share this, and [[noreturn]] lets them end without a return path. The core gets
// a failure instead of a silent no-op.
[[noreturn]] void RefuseChange() {
    throw Core::VXCoreException(Core::ErrorCode::NotSupported);
}

}  // namespace

DAVResourceNetPrxy::DAVResourceNetPrxy(Vixora::IDAVResource* p, bool takeOwnership)
    : m_p(p, takeOwnership) {}

DAVResourceNetPrxy::DAVResourceNetPrxy(Vixora::IDAVResource* element,
                                       const VXArray<Vixora::IDAVResource*>& array)
    : m_p(element, array) {}

DAVResourceNetPrxy::~DAVResourceNetPrxy() = default;

// Adopt is used instead of the constructor where the caller must not lose `p` if building the
// proxy fails.
vxrt::Ref<DAVResourceNetPrxy> DAVResourceNetPrxy::Adopt(Vixora::IDAVResource* p) {
    try {
        return vxrt::New<DAVResourceNetPrxy>(p, true);
    } catch (...) {
        if (p != nullptr) {
            p->Dispose();
        }
        throw;
    }
}

bool DAVResourceNetPrxy::get_IsFolder() {
    return m_p.Get()->IsFolder();
}

vxrt::String DAVResourceNetPrxy::get_URI() {
    return MarshalHelper::ToCoreString(m_p.Get()->GetURI());
}

vxrt::String DAVResourceNetPrxy::get_UTCResponseTime() {
    return MarshalHelper::ToCoreString(m_p.Get()->GetUTCResponseTime());
}

vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> DAVResourceNetPrxy::get_Properties() {
    // The local handle is released on return. Each element proxy has already copied it, so for
    // three native properties the core receives three DAVPropertyNetPrxy objects that stay valid
    // on their own.
    const VXArray<IDAVProperty*> properties = m_p.Get()->GetProperties();
    return Foundation::ProxyArray::ToCore<Core::IVXDAVProperty, DAVPropertyNetPrxy>(properties);
}

vxrt::Array<vxrt::Ref<Core::IDAVResource>> DAVResourceNetPrxy::get_ChildNodes() {
    // Each child is again a DAVResourceNetPrxy, so its own properties and children are read the
    // same way, one native call per getter.
    const VXArray<Vixora::IDAVResource*> children = m_p.Get()->GetChildNodes();
    return Foundation::ProxyArray::ToCore<Core::IDAVResource, DAVResourceNetPrxy>(children);
}

// The value is ignored and the native resource is never reached.
void DAVResourceNetPrxy::set_IsFolder(bool) {
    RefuseChange();
}
void DAVResourceNetPrxy::set_URI(vxrt::String) {
    RefuseChange();
}
void DAVResourceNetPrxy::set_UTCResponseTime(vxrt::String) {
    RefuseChange();
}
void DAVResourceNetPrxy::set_Properties(vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>) {
    RefuseChange();
}
void DAVResourceNetPrxy::set_ChildNodes(vxrt::Array<vxrt::Ref<Core::IDAVResource>>) {
    RefuseChange();
}

// Element proxies already handed out by get_Properties or get_ChildNodes keep their own array
// handles and stay usable after this.
void DAVResourceNetPrxy::Dispose() {
    m_p.Dispose();
}

}  // namespace Vixora::DAVHost

// DAVResourceNetPrxy: a native IDAVResource as the core's IDAVResource.
#pragma once

#include "api/IDAVResource.h"
#include "api/VXArray.h"
#include "core/IDAVResource.h"
#include "core/IVXDAVProperty.h"
#include "foundation/NativeObjectRef.h"
#include "runtime/Array.h"
#include "runtime/IDisposable.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::DAVHost {

// Each getter is one call of the native resource. The resource is read-only to the core: every
// setter answers VXCoreException NotSupported (9) without touching it. Each read of the
// properties or children makes new element proxies that keep the returned native array alive
// (ProxyArray), so the core may use them after the call and after this proxy is disposed. Native
// failures pass as they were thrown. The C++ destructor never disposes the native resource;
// Dispose() does, once, when the proxy owns it. No lock.
class DAVResourceNetPrxy final : public Core::IDAVResource, public vxrt::IDisposable {
public:
    // Over `p`, which the proxy disposes with itself when `takeOwnership` is true.
    DAVResourceNetPrxy(Vixora::IDAVResource* p, bool takeOwnership);
    // Over one element of a native array; see NativeObjectRef.
    DAVResourceNetPrxy(Vixora::IDAVResource* element, const VXArray<Vixora::IDAVResource*>& array);
    ~DAVResourceNetPrxy() override;

    // A new proxy that owns `p`, for a resource that a host hands over (a browse result, a
    // reported change). When the proxy cannot be made, `p` is disposed before the failure
    // leaves, so a resource handed over is never lost. A null `p` gives a proxy over no resource.
    static vxrt::Ref<DAVResourceNetPrxy> Adopt(Vixora::IDAVResource* p);

    bool get_IsFolder() override;
    void set_IsFolder(bool value) override;
    vxrt::String get_URI() override;
    void set_URI(vxrt::String value) override;
    vxrt::String get_UTCResponseTime() override;
    void set_UTCResponseTime(vxrt::String value) override;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> get_Properties() override;
    void set_Properties(vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> value) override;
    vxrt::Array<vxrt::Ref<Core::IDAVResource>> get_ChildNodes() override;
    void set_ChildNodes(vxrt::Array<vxrt::Ref<Core::IDAVResource>> value) override;

    void Dispose() override;

private:
    Foundation::NativeObjectRef<Vixora::IDAVResource> m_p;
};

}  // namespace Vixora::DAVHost

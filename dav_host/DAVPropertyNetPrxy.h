// DAVPropertyNetPrxy: a native IDAVProperty as the core's IVXDAVProperty.
#pragma once

#include "api/IDAVProperty.h"
#include "api/VXArray.h"
#include "core/IVXDAVProperty.h"
#include "core/VXDAVPropertyTypes.h"
#include "foundation/NativeObjectRef.h"
#include "runtime/IDisposable.h"
#include "runtime/String.h"

namespace Vixora::DAVHost {

// Each core member is one call of the native property, with strings and the type converted on the
// way. Native failures pass as they were thrown; temporary strings are freed on every path. The
// C++ destructor never disposes the native property (the runtime has no finalizers); Dispose()
// does, once, when the proxy owns it. No lock.
class DAVPropertyNetPrxy final : public Core::IVXDAVProperty, public vxrt::IDisposable {
public:
    // Over `prop`, which the proxy disposes with itself when `takeOwnership` is true.
    DAVPropertyNetPrxy(IDAVProperty* prop, bool takeOwnership);
    // Over one element of a native array; see NativeObjectRef.
    DAVPropertyNetPrxy(IDAVProperty* element, const VXArray<IDAVProperty*>& array);
    ~DAVPropertyNetPrxy() override;

    Core::VXDAVPropertyTypes get_Type() override;
    vxrt::String get_XmlName() override;
    vxrt::String get_XmlNamespace() override;
    // Element name first, namespace second. A null string is refused before the native call.
    void SetCustomName(vxrt::String xmlName, vxrt::String xmlNamespace) override;
    vxrt::String get_Value() override;
    // The empty string reaches the native property as a buffer holding only the terminator; a
    // null string is refused before the native call.
    void set_Value(vxrt::String value) override;

    void Dispose() override;

private:
    Foundation::NativeObjectRef<IDAVProperty> m_prop;
};

}  // namespace Vixora::DAVHost

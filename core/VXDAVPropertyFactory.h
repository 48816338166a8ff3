// Creates standard and custom DAV properties. Defined by the linked core.
#pragma once

#include "core/CoreApi.h"
#include "core/IVXDAVProperty.h"
#include "core/VXDAVPropertyTypes.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VXCORE_API VXDAVPropertyFactory {
public:
    static vxrt::Ref<IVXDAVProperty> CreateProperty(VXDAVPropertyTypes type);
    static vxrt::Ref<IVXDAVProperty> CreateCustomProperty(vxrt::String xmlName,
                                                          vxrt::String xmlNamespace);
};

}  // namespace Vixora::Core

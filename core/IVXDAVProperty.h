// The core's DAV property: element name, XML namespace, value and type.
#pragma once

#include "core/CoreApi.h"
#include "core/VXDAVPropertyTypes.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VX_SHARED_TYPE IVXDAVProperty {
public:
    virtual ~IVXDAVProperty() = default;
    virtual VXDAVPropertyTypes get_Type() = 0;
    virtual vxrt::String get_XmlName() = 0;
    virtual vxrt::String get_XmlNamespace() = 0;
    virtual void SetCustomName(vxrt::String xmlName, vxrt::String xmlNamespace) = 0;
    virtual vxrt::String get_Value() = 0;
    virtual void set_Value(vxrt::String value) = 0;
};

}  // namespace Vixora::Core

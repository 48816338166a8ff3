// The core's DAV resource: a file or folder with its URI, properties, children and response time.
#pragma once

#include "core/CoreApi.h"
#include "core/IVXDAVProperty.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VX_SHARED_TYPE IDAVResource {
public:
    virtual ~IDAVResource() = default;
    virtual bool get_IsFolder() = 0;
    virtual void set_IsFolder(bool value) = 0;
    virtual vxrt::String get_URI() = 0;
    virtual void set_URI(vxrt::String value) = 0;
    virtual vxrt::String get_UTCResponseTime() = 0;
    virtual void set_UTCResponseTime(vxrt::String value) = 0;
    virtual vxrt::Array<vxrt::Ref<IVXDAVProperty>> get_Properties() = 0;
    virtual void set_Properties(vxrt::Array<vxrt::Ref<IVXDAVProperty>> value) = 0;
    virtual vxrt::Array<vxrt::Ref<IDAVResource>> get_ChildNodes() = 0;
    virtual void set_ChildNodes(vxrt::Array<vxrt::Ref<IDAVResource>> value) = 0;
};

}  // namespace Vixora::Core

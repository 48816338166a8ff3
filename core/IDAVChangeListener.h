// What a DAV file service calls when its resources change.
#pragma once

#include "core/CoreApi.h"
#include "core/IDAVResource.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora::Core {

class VX_SHARED_TYPE IDAVChangeListener {
public:
    virtual ~IDAVChangeListener() = default;
    virtual void OnObjectsChanged(vxrt::String deviceId, vxrt::Ref<IDAVResource> resource) = 0;
};

}  // namespace Vixora::Core

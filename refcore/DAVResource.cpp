// The client-side DAV resource.
#include "refcore/DAVResource.h"

namespace Vixora::RefCore {

// Each use defines a getter and setter pair that takes m_Mutex. The getter returns the field by
// value while locked; the setter moves the new value in, so a reader never sees a half-written
// field.
#define VX_RESOURCE_FIELD(Name, Type, field)   \
    Type DAVResource::get_##Name() {           \
        std::lock_guard lock(m_Mutex);         \
        return field;                          \
    }                                          \
    void DAVResource::set_##Name(Type value) { \
        std::lock_guard lock(m_Mutex);         \
        field = std::move(value);              \
    }

VX_RESOURCE_FIELD(IsFolder, bool, m_isFolder)
VX_RESOURCE_FIELD(URI, vxrt::String, m_uri)
VX_RESOURCE_FIELD(UTCResponseTime, vxrt::String, m_utcResponseTime)
VX_RESOURCE_FIELD(Properties, vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>, m_properties)
VX_RESOURCE_FIELD(ChildNodes, vxrt::Array<vxrt::Ref<Core::IDAVResource>>, m_children)

#undef VX_RESOURCE_FIELD

}  // namespace Vixora::RefCore

// Creates standard and custom DAV properties.
#include "core/VXDAVPropertyFactory.h"

#include "core/VXCoreException.h"
#include "refcore/DAVProperty.h"

namespace Vixora::Core {

vxrt::Ref<IVXDAVProperty> VXDAVPropertyFactory::CreateProperty(VXDAVPropertyTypes type) {
    // The enum's number is checked against 0 and DeviceId, so DeviceId has to stay the highest
    // standard type. A value cast from an integer outside that range, such as -1 or DeviceId + 1,
    // is rejected.
    const auto n = static_cast<std::int32_t>(type);
    if (n < 0 || n > static_cast<std::int32_t>(VXDAVPropertyTypes::DeviceId)) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"There is no DAV property type of this number."));
    }
    return vxrt::New<RefCore::DAVProperty>(type);
}

vxrt::Ref<IVXDAVProperty> VXDAVPropertyFactory::CreateCustomProperty(vxrt::String xmlName,
                                                                     vxrt::String xmlNamespace) {
    // Only the element name is required; null and empty names are both rejected. A null namespace
    // is passed on as an empty string.
    if (xmlName.IsNull() || xmlName.Length() == 0) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"A custom DAV property needs an element name."));
    }
    return vxrt::New<RefCore::DAVProperty>(
        std::u16string(xmlName.View()),
        xmlNamespace.IsNull() ? std::u16string() : std::u16string(xmlNamespace.View()));
}

}  // namespace Vixora::Core

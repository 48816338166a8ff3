// DAVResource: the host kit's IDAVResource, a snapshot of a file or folder with its properties.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "api/VXArray.h"
#include "api/VXString.h"
#include "hostkit/DAVProperty.h"
#include "platform/CallingConvention.h"

namespace Vixora::HostKit {

// What a resource shows: taken when the resource is made, never read from disk again.
struct DAVResourceValue {
    bool folder = false;
    std::u16string uri;
    std::u16string responseTime;
    std::vector<DAVPropertyValue> properties;
    std::vector<DAVResourceValue> children;  // empty unless the listing went that deep
};

// A snapshot resource. GetProperties and GetChildNodes build new objects on each call, held by
// the returned array (which disposes them). Ownership: the receiver ends it with Dispose(),
// which deletes it. Not thread-safe (a value object used by one thread at a time). The value is
// never changed once made, so a child resource shares its part of its parent's value instead of
// copying it: the value lives while the parent or any resource made from it does.
class DAVResource final : public IDAVResource {
public:
    static DAVResource* Create(DAVResourceValue value);

    void VX_STDCALL Dispose() override;
    bool VX_STDCALL IsFolder() override;
    VXString VX_STDCALL GetURI() override;
    VXArray<IDAVProperty*> VX_STDCALL GetProperties() override;
    VXArray<IDAVResource*> VX_STDCALL GetChildNodes() override;
    VXString VX_STDCALL GetUTCResponseTime() override;

    const DAVResourceValue& Value() const { return *m_value; }

    // An array that holds `items` and disposes them when its last handle goes; an empty list
    // gives an array without container.
    template <class I>
    static VXArray<I*> MakeArray(const std::vector<I*>& items);

private:
    explicit DAVResource(std::shared_ptr<const DAVResourceValue> value);
    ~DAVResource() = default;

    std::shared_ptr<const DAVResourceValue> m_value;
};

}  // namespace Vixora::HostKit

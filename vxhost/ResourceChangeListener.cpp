// Hearing changed files.
#include "vxhost/ResourceChangeListener.h"

#include <memory>
#include <string>

#include "vxhost/DeviceText.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {

// The owning pointer is made before anything that can throw, so the resource is disposed on every
// path out, including when Utf8 or Record throws.
void ResourceChangeListener::OnObjectsChanged(const VXString& deviceId, IDAVResource* resource) {
    // The listener owns what it is handed.
    std::unique_ptr<IDAVResource, void (*)(IDAVResource*)> owned(resource, [](IDAVResource* p) {
        if (p != nullptr) {
            p->Dispose();
        }
    });
    // A null resource is still logged, with "?" in place of its URI.
    const std::string uri = resource != nullptr ? Utf8(resource->GetURI()) : std::string("?");
    m_log.Record(Timestamp(std::chrono::system_clock::now()) + " change " + Utf8(deviceId) + " " +
                 uri);
}

}  // namespace Vixora::VXHost

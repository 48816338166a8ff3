// A device's TLS identity where the TLS libraries are not built: there is none to load.
#include "core/VXCoreException.h"
#include "refcore/tls/DeviceIdentity.h"

namespace Vixora::RefCore {

// Never reached by a device of this build: it opens no HTTP endpoint, so it serves no TLS.
std::shared_ptr<const DeviceIdentity> DeviceIdentity::LoadOrCreate(const std::filesystem::path&,
                                                                   const std::string&) {
    throw Core::VXCoreException(Core::ErrorCode::NotSupported,
                                vxrt::String(u"This build serves no TLS."));
}

}  // namespace Vixora::RefCore

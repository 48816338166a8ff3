// A file service that a device serves: what CreateDAVService makes.
#pragma once

#include <atomic>

#include "core/IDAVFileService.h"
#include "core/IVXService.h"
#include "runtime/Ref.h"

namespace Vixora::RefCore {

// Put into the startup parameters, it makes the device serve the file service to the devices
// that see it. It keeps the file service for its own lifetime and disposes it (when it is
// disposable, as the bridge's proxies are) when it goes.
class DAVService final : public Core::IVXService {
public:
    explicit DAVService(vxrt::Ref<Core::IDAVFileService> fileService);
    ~DAVService() override;

    // Whether the device serving it over HTTP requires Digest authentication for it (set when the
    // device starts: true when its credentials provider gave credentials).
    bool get_RequiresAuth() override;
    void SetRequiresAuth(bool required) { m_requiresAuth = required; }
    // Whether the device serving it serves it over TLS only (set when the device starts: true
    // when the process requires encryption, VX_REQUIRE_ENCRYPTION).
    bool get_RequiresEncryption() override;
    void SetRequiresEncryption(bool required) { m_requiresEncryption = required; }
    // A new description each call: type FileService, protocol "webdav", no URL (the serving
    // device gives it one).
    vxrt::Ref<Core::VXServiceSpec> get_ServiceSpec() override;

    const vxrt::Ref<Core::IDAVFileService>& FileService() const { return m_fileService; }

private:
    const vxrt::Ref<Core::IDAVFileService> m_fileService;
    std::atomic<bool> m_requiresAuth{false};
    std::atomic<bool> m_requiresEncryption{false};
};

}  // namespace Vixora::RefCore

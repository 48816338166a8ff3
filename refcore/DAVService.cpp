// The served file service's description and ownership.
#include "refcore/DAVService.h"

#include "refcore/DAVRecordConverter.h"

namespace Vixora::RefCore {

DAVService::DAVService(vxrt::Ref<Core::IDAVFileService> fileService)
    : m_fileService(std::move(fileService)) {}

// Ends the file service when it is disposable; DisposeReceived contains a failing Dispose, so the
// destructor never throws.
DAVService::~DAVService() {
    DAVRecordConverter::DisposeReceived(m_fileService);
}

bool DAVService::get_RequiresAuth() {
    return m_requiresAuth;
}

bool DAVService::get_RequiresEncryption() {
    return m_requiresEncryption;
}

// A new object on every call. The URL is an empty string because the serving device assigns the
// address.
vxrt::Ref<Core::VXServiceSpec> DAVService::get_ServiceSpec() {
    return vxrt::New<Core::VXServiceSpec>(
        vxrt::String(u""), Core::VXServiceSpec::ServiceType::FileService, vxrt::String(u"webdav"));
}

}  // namespace Vixora::RefCore

// The core's DAV file service: a client of another device's files, or a service the core serves.
#pragma once

#include <cstdint>

#include "core/CoreApi.h"
#include "core/DAVFileServiceMethodType.h"
#include "core/IDAVChangeListener.h"
#include "core/IDAVResource.h"
#include "core/IVXDAVProperty.h"
#include "core/VXDAVPropertyTypes.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"
#include "runtime/String.h"

namespace Vixora::Core {

// Implemented by the core; the bridge's DAVFileServiceCppPrxy holds one per device id and forwards
// each native call here after converting its strings and lists to core types.
class VX_SHARED_TYPE IDAVFileService {
public:
    virtual ~IDAVFileService() = default;
    virtual vxrt::Ref<vxrt::Stream> DownloadFile(vxrt::String uri, std::int64_t pos,
                                                 std::int64_t len) = 0;
    // The stream passed in is a bridge wrapper holding its own reference to the caller's stream,
    // and the bridge closes it as soon as this call returns or throws.
    virtual void UploadFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data) = 0;
    virtual void UploadPartialFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data, std::int64_t pos,
                                   std::int64_t len) = 0;
    virtual void Delete(vxrt::String uri) = 0;
    virtual void CreateDir(vxrt::String uri) = 0;
    virtual void Move(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) = 0;
    virtual void Copy(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) = 0;
    virtual void CopyRemote(vxrt::String srcUri, vxrt::String destUri, vxrt::String destDeviceID,
                            bool bOverwrite) = 0;
    virtual vxrt::Ref<IDAVResource> Browse(vxrt::String uri, std::int32_t depth) = 0;
    // Through the bridge the property types arrive in the caller's order, as an empty list when
    // the caller's count is 0.
    virtual vxrt::Ref<IDAVResource> Browse(vxrt::String uri, vxrt::String lastModificationTime,
                                           std::int32_t depth,
                                           vxrt::Array<VXDAVPropertyTypes> inlcudedProperties) = 0;
    // The bridge turns a null result into a null-reference failure rather than reading it as no
    // properties.
    virtual vxrt::Array<vxrt::Ref<IVXDAVProperty>> GetAdvPropertyNames(vxrt::String uri) = 0;
    virtual vxrt::Ref<IDAVResource> QueryAdvProperties(vxrt::String uri,
                                                       vxrt::Array<VXDAVPropertyTypes> props) = 0;
    virtual void SetProperty(vxrt::String uri, vxrt::Array<vxrt::Ref<IVXDAVProperty>> props) = 0;
    virtual void SetProperty(vxrt::String uri, vxrt::Ref<IVXDAVProperty> prop) = 0;
    virtual void DeleteProperty(vxrt::String uri,
                                vxrt::Array<vxrt::Ref<IVXDAVProperty>> removeProps) = 0;
    // The bridge registers at most one proxy per native listener, and a change reported with a
    // null resource reaches nobody.
    virtual void RegisterDAVChangeListener(vxrt::Ref<IDAVChangeListener> listener) = 0;
    virtual void UnregisterDAVChangeListener(vxrt::Ref<IDAVChangeListener> listener) = 0;
    virtual void CancelPendingOperations(DAVFileServiceMethodType methodType) = 0;
};

}  // namespace Vixora::Core

// DAVFileServiceNetPrxy: a host's IDAVFileService as the core's IDAVFileService, and the factory
// CreateDAVService that hands it to the core.
#pragma once

#include <cstdint>

#include "api/IDAVFileService.h"
#include "core/DAVFileServiceMethodType.h"
#include "core/IDAVChangeListener.h"
#include "core/IDAVFileService.h"
#include "core/IDAVResource.h"
#include "core/IVXDAVProperty.h"
#include "core/VXDAVPropertyTypes.h"
#include "foundation/NativeObjectRef.h"
#include "runtime/Array.h"
#include "runtime/IDisposable.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"
#include "runtime/String.h"

namespace Vixora::DAVHost {

// Each file, folder and property member is one call of the host's service on the core's thread,
// in the reverse frame: a VXException of the host reaches the core as VXCoreException, any other
// failure passes as thrown. Arguments are checked and converted before the call (a null string or
// array raises NullReferenceException without calling the host) and every temporary is released
// on every path:
// - strings: the host receives its own copies, freed after the call;
// - type lists: converted in order into a list freed after the call; the four-argument Browse
//   gives the host no list (null, 0) for a null one;
// - properties: each core property becomes a temporary native property that the host borrows for
//   the call; all are disposed after it, in index order;
// - uploads: the host receives a COM stream over the core stream holding one reference, made
//   before the frame and released once after the call; a host that keeps the stream adds its own
//   reference, and the core stream is closed when the last one goes;
// - results: a returned IStream, resource or property array is handed to a new core-side proxy
//   that owns it (array elements: see ProxyArray::ToCore); when that proxy cannot be made, the
//   returned object is ended instead of lost.
//
// The two listener members have no frame: they go through the module's change registry
// (DAVChangeListenerRegistry), and a failure of the host passes as thrown.
//
// Ownership: the host's service is the host's unless the proxy was made with `takeOwnership`;
// then Dispose() disposes it. The C++ destructor never does. No lock of its own: concurrent calls
// reach the host's service concurrently.
class DAVFileServiceNetPrxy final : public Core::IDAVFileService, public vxrt::IDisposable {
public:
    DAVFileServiceNetPrxy(Vixora::IDAVFileService* srv, bool takeOwnership) noexcept;
    ~DAVFileServiceNetPrxy() override;

    DAVFileServiceNetPrxy(const DAVFileServiceNetPrxy&) = delete;
    DAVFileServiceNetPrxy& operator=(const DAVFileServiceNetPrxy&) = delete;

    vxrt::Ref<vxrt::Stream> DownloadFile(vxrt::String uri, std::int64_t pos,
                                         std::int64_t len) override;
    void UploadFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data) override;
    void UploadPartialFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data, std::int64_t pos,
                           std::int64_t len) override;
    void Delete(vxrt::String uri) override;
    void CreateDir(vxrt::String uri) override;
    void Move(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) override;
    void Copy(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) override;
    void CopyRemote(vxrt::String srcUri, vxrt::String destUri, vxrt::String destDeviceID,
                    bool bOverwrite) override;
    vxrt::Ref<Core::IDAVResource> Browse(vxrt::String uri, std::int32_t depth) override;
    vxrt::Ref<Core::IDAVResource> Browse(
        vxrt::String uri, vxrt::String lastModificationTime, std::int32_t depth,
        vxrt::Array<Core::VXDAVPropertyTypes> inlcudedProperties) override;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> GetAdvPropertyNames(vxrt::String uri) override;
    vxrt::Ref<Core::IDAVResource> QueryAdvProperties(
        vxrt::String uri, vxrt::Array<Core::VXDAVPropertyTypes> props) override;
    void SetProperty(vxrt::String uri, vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> props) override;
    void SetProperty(vxrt::String uri, vxrt::Ref<Core::IVXDAVProperty> prop) override;
    void DeleteProperty(vxrt::String uri,
                        vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> removeProps) override;
    void RegisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) override;
    void UnregisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) override;
    void CancelPendingOperations(Core::DAVFileServiceMethodType methodType) override;

    void Dispose() override;

private:
    Foundation::NativeObjectRef<Vixora::IDAVFileService> m_srv;
};

}  // namespace Vixora::DAVHost

// FakeDAVFileService: a scriptable core DAV client that records what it was given.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "core/IDAVFileService.h"
#include "tests/fakecore/FakeApi.h"

namespace Vixora::FakeCore {

// Every member logs "IDAVFileService.<member>(args)" and applies the script's plan first; a
// planned null makes the stream, resource and property-name answers null. Otherwise members
// record their arguments in the public fields and return the answers there. Registered
// listeners are guarded, so changes may be raised from any thread while listeners come and go;
// they are raised outside the lock, on a snapshot.
class VXFAKE_API FakeDAVFileService : public Core::IDAVFileService {
public:
    FakeDAVFileService();
    ~FakeDAVFileService() override;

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

    // A snapshot of the registered listeners, in registration order.
    std::vector<vxrt::Ref<Core::IDAVChangeListener>> Listeners() const;
    // Reports a change to every registered listener, on the calling thread.
    void RaiseObjectsChanged(const vxrt::String& deviceId,
                             const vxrt::Ref<Core::IDAVResource>& resource);

    // Answers. The property names start empty (not null); the stream and resources null.
    vxrt::Ref<vxrt::Stream> downloadStream;
    vxrt::Ref<Core::IDAVResource> browseResult;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> advPropertyNames;
    // What an upload does with the stream it is given (read it, close it, keep it), before the
    // script's plan for the member is applied. Unset: nothing.
    std::function<void(const vxrt::Ref<vxrt::Stream>&)> onUpload;
    // What the property members do with the properties they are given (read them), before the
    // script's plan is applied. Unset: nothing.
    std::function<void(const vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>&)> onProperties;

    // What the members were given last.
    vxrt::Array<Core::VXDAVPropertyTypes> lastTypes;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> lastProperties;
    Core::DAVFileServiceMethodType lastMethodType{};

private:
    mutable std::mutex m_Mutex;  // guards m_listeners
    std::vector<vxrt::Ref<Core::IDAVChangeListener>> m_listeners;
};

}  // namespace Vixora::FakeCore

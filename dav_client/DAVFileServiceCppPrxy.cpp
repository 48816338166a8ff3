// DAVFileServiceCppPrxy: native access to a core DAV client, its change listeners, and the
// factories of DAV clients.
#include "dav_client/DAVFileServiceCppPrxy.h"

#include <string>
#include <utility>

#include "core/DAVServiceFactory.h"
#include "core/ErrorCode.h"
#include "core/VXCoreException.h"
#include "dav_client/DAVPropertyCppPrxy.h"
#include "dav_client/DAVResourceCppPrxy.h"
#include "dav_host/DAVPropertyNetPrxy.h"
#include "facade/VXCoreCppPrxy.h"
#include "foundation/BridgedCall.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"
#include "foundation/ProxyArray.h"
#include "runtime/Throw.h"
#include "stream/IStreamCppPrxy.h"
#include "stream/IStreamNetPrxy.h"

namespace Vixora::DAVClient {

using Foundation::BridgedCall;
using Foundation::Converter;
using Foundation::MarshalHelper;
using Foundation::ProxyArray;

namespace {

// Bad input from the caller: reaches the caller as VXException InvalidArgument with `why`.
[[noreturn]] void Refuse(const char16_t* why) {
    throw Core::VXCoreException(Core::ErrorCode::InvalidArgument, vxrt::String(why));
}

// A list of `n` entries at `list`; refused before anything is read or made when it cannot be
// one.
void CheckList(const void* list, int n) {
    if (n < 0) {
        Refuse(u"A list count must not be negative.");
    }
    if (n > 0 && list == nullptr) {
        Refuse(u"A list with entries must not be null.");
    }
}

// The core's list of the property types list[0 .. n-1], in order; empty for a count of 0.
vxrt::Array<Core::VXDAVPropertyTypes> CoreTypes(const DAVPropertyTypes* list, int n) {
    CheckList(list, n);
    auto types = vxrt::Array<Core::VXDAVPropertyTypes>::New(n);
    for (int i = 0; i < n; ++i) {
        types[i] = Converter::Convert(list[i]);
    }
    return types;
}

// One core wrapper per native property, in order, none of which owns its property. Every
// property is checked before the first wrapper is made.
vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> CoreProperties(IDAVProperty* const* list, int n) {
    CheckList(list, n);
    for (int i = 0; i < n; ++i) {
        if (list[i] == nullptr) {
            Refuse(u"A property list must not hold a null property.");
        }
    }
    auto properties = vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>::New(n);
    for (int i = 0; i < n; ++i) {
        properties[i] = vxrt::New<DAVHost::DAVPropertyNetPrxy>(list[i], false);
    }
    return properties;
}

// "vx://" + device id + uri, with no separator added.
VXString StreamName(const VXString& deviceId, const VXString& uri) {
    std::u16string name = u"vx://";
    name += MarshalHelper::ToCoreString(deviceId).View();
    name += MarshalHelper::ToCoreString(uri).View();
    return MarshalHelper::ToString(vxrt::String(std::move(name)));
}

}  // namespace

DAVFileServiceCppPrxy::DAVFileServiceCppPrxy(const VXChar* deviceid,
                                             vxrt::Ref<Core::IDAVFileService> srv)
    : m_coreService(std::move(srv)), m_deviceId(deviceid) {}

DAVFileServiceCppPrxy::~DAVFileServiceCppPrxy() = default;

void VX_STDCALL DAVFileServiceCppPrxy::Dispose() {
    delete this;
}

vxrt::Ref<Core::IDAVFileService> VX_STDCALL DAVFileServiceCppPrxy::GetManagedInstance() {
    return m_coreService;
}

DAVFileServiceCppPrxy* DAVFileServiceCppPrxy::FromInterface(IDAVFileService* service) noexcept {
    return dynamic_cast<DAVFileServiceCppPrxy*>(service);
}

IStream* VX_STDCALL DAVFileServiceCppPrxy::DownloadFile(const VXString& uri, long long pos,
                                                        long long len) {
    return BridgedCall([&]() -> IStream* {
        auto coreStream = m_coreService->DownloadFile(MarshalHelper::ToCoreString(uri), pos, len);
        // The name is made before the stream, so that nothing can fail once the stream exists.
        VXString name;
        if (m_deviceId.get() != nullptr) {
            name = StreamName(m_deviceId, uri);
        }
        IStreamCppPrxy* stream = IStreamCppPrxy::Create(std::move(coreStream));
        stream->SetUri(std::move(name));
        return stream;  // its one reference is the caller's
    });
}

namespace {

// The stream wrapper that the core reads during an upload. It holds a reference of its own to
// the caller's stream and is closed when the upload call ends, on every path: so a close by the
// core (also one followed by a failure) and any later one release only that reference, never the
// caller's.
class UploadSource {
public:
    explicit UploadSource(IStream* data) {
        if (data != nullptr) {
            data->AddRef();
        }
        try {
            m_wrapper = vxrt::New<IStreamNetPrxy>(data);
        } catch (...) {
            if (data != nullptr) {
                data->Release();
            }
            throw;
        }
    }
    ~UploadSource() { m_wrapper->Close(); }
    UploadSource(const UploadSource&) = delete;
    UploadSource& operator=(const UploadSource&) = delete;

    const vxrt::Ref<IStreamNetPrxy>& Wrapper() const { return m_wrapper; }

private:
    vxrt::Ref<IStreamNetPrxy> m_wrapper;
};

}  // namespace

// The caller's reference goes exactly once, after the core has succeeded.
void VX_STDCALL DAVFileServiceCppPrxy::UploadFile(const VXString& uri, IStream* data) {
    BridgedCall([&] {
        const vxrt::String coreUri = MarshalHelper::ToCoreString(uri);
        const UploadSource source(data);
        m_coreService->UploadFile(coreUri, source.Wrapper());
        if (data != nullptr) {
            data->Release();
        }
    });
}

// The caller's reference stays the caller's, whatever the core did with the wrapper.
void VX_STDCALL DAVFileServiceCppPrxy::UploadPartialFile(const VXString& uri, IStream* data,
                                                         long long pos, long long len) {
    BridgedCall([&] {
        const vxrt::String coreUri = MarshalHelper::ToCoreString(uri);
        const UploadSource source(data);
        m_coreService->UploadPartialFile(coreUri, source.Wrapper(), pos, len);
    });
}

void VX_STDCALL DAVFileServiceCppPrxy::Delete(const VXString& uri) {
    BridgedCall([&] { m_coreService->Delete(MarshalHelper::ToCoreString(uri)); });
}

void VX_STDCALL DAVFileServiceCppPrxy::CreateDir(const VXString& uri) {
    BridgedCall([&] { m_coreService->CreateDir(MarshalHelper::ToCoreString(uri)); });
}

void VX_STDCALL DAVFileServiceCppPrxy::Move(const VXString& srcUri, const VXString& destUri,
                                            bool bOverwrite) {
    BridgedCall([&] {
        m_coreService->Move(MarshalHelper::ToCoreString(srcUri),
                            MarshalHelper::ToCoreString(destUri), bOverwrite);
    });
}

void VX_STDCALL DAVFileServiceCppPrxy::Copy(const VXString& srcUri, const VXString& destUri,
                                            bool bOverwrite) {
    BridgedCall([&] {
        m_coreService->Copy(MarshalHelper::ToCoreString(srcUri),
                            MarshalHelper::ToCoreString(destUri), bOverwrite);
    });
}

void VX_STDCALL DAVFileServiceCppPrxy::CopyRemote(const VXString& srcUri, const VXString& destUri,
                                                  const VXString& destDeviceID, bool bOverwrite) {
    BridgedCall([&] {
        m_coreService->CopyRemote(MarshalHelper::ToCoreString(srcUri),
                                  MarshalHelper::ToCoreString(destUri),
                                  MarshalHelper::ToCoreString(destDeviceID), bOverwrite);
    });
}

IDAVResource* VX_STDCALL DAVFileServiceCppPrxy::Browse(const VXString& uri, int depth) {
    return BridgedCall([&]() -> IDAVResource* {
        return new DAVResourceCppPrxy(
            m_coreService->Browse(MarshalHelper::ToCoreString(uri), depth));
    });
}

IDAVResource* VX_STDCALL DAVFileServiceCppPrxy::Browse(const VXString& uri,
                                                       const VXString& lastModificationSince,
                                                       int depth,
                                                       const DAVPropertyTypes* inlcudedProperties,
                                                       int nProperties) {
    return BridgedCall([&]() -> IDAVResource* {
        auto types = CoreTypes(inlcudedProperties, nProperties);
        return new DAVResourceCppPrxy(m_coreService->Browse(
            MarshalHelper::ToCoreString(uri), MarshalHelper::ToCoreString(lastModificationSince),
            depth, std::move(types)));
    });
}

VXArray<IDAVProperty*> VX_STDCALL DAVFileServiceCppPrxy::GetAdvPropertyNames(const VXString& uri) {
    return BridgedCall([&] {
        const auto names = m_coreService->GetAdvPropertyNames(MarshalHelper::ToCoreString(uri));
        // The core promises a sequence; a null one fails here (code 0) rather than reading as
        // "no properties".
        if (names.IsNull()) {
            vxrt::ThrowNullReference();
        }
        return ProxyArray::ToNative<IDAVProperty, DAVPropertyCppPrxy>(names);
    });
}

IDAVResource* VX_STDCALL DAVFileServiceCppPrxy::QueryAdvProperties(const VXString& uri,
                                                                   DAVPropertyTypes* props,
                                                                   int nProps) {
    return BridgedCall([&]() -> IDAVResource* {
        auto types = CoreTypes(props, nProps);
        return new DAVResourceCppPrxy(
            m_coreService->QueryAdvProperties(MarshalHelper::ToCoreString(uri), std::move(types)));
    });
}

void VX_STDCALL DAVFileServiceCppPrxy::SetProperty(const VXString& uri, IDAVProperty** props,
                                                   int nProperties) {
    BridgedCall([&] {
        auto properties = CoreProperties(props, nProperties);
        m_coreService->SetProperty(MarshalHelper::ToCoreString(uri), std::move(properties));
    });
}

void VX_STDCALL DAVFileServiceCppPrxy::SetProperty(const VXString& uri, IDAVProperty* prop) {
    BridgedCall([&] {
        if (prop == nullptr) {
            Refuse(u"The property must not be null.");
        }
        m_coreService->SetProperty(
            MarshalHelper::ToCoreString(uri),
            vxrt::Ref<Core::IVXDAVProperty>(vxrt::New<DAVHost::DAVPropertyNetPrxy>(prop, false)));
    });
}

void VX_STDCALL DAVFileServiceCppPrxy::DeleteProperty(const VXString& uri,
                                                      IDAVProperty** removeProps, int nProperties) {
    BridgedCall([&] {
        auto properties = CoreProperties(removeProps, nProperties);
        m_coreService->DeleteProperty(MarshalHelper::ToCoreString(uri), std::move(properties));
    });
}

void VX_STDCALL
DAVFileServiceCppPrxy::RegisterDAVChangeListener(Vixora::IDAVChangeListener* listener) {
    BridgedCall([&] {
        Platform::MutexGuard guard(m_Mutex);
        if (m_listeners.find(listener) != m_listeners.end()) {
            return;
        }
        auto proxy = vxrt::New<DAVChangeListenerNetPrxy>(listener);
        m_listeners.emplace(listener, proxy);
        // Should the core refuse the proxy, the entry stays: a repeated registration then
        // returns without reaching the core.
        m_coreService->RegisterDAVChangeListener(proxy);
    });
}

void VX_STDCALL
DAVFileServiceCppPrxy::UnregisterDAVChangeListener(Vixora::IDAVChangeListener* listener) {
    // The handle taken from the entry keeps the proxy alive until it has been reset.
    const vxrt::Ref<DAVChangeListenerNetPrxy> removed = BridgedCall([&] {
        Platform::MutexGuard guard(m_Mutex);
        const auto it = m_listeners.find(listener);
        if (it == m_listeners.end()) {
            return vxrt::Ref<DAVChangeListenerNetPrxy>();
        }
        vxrt::Ref<DAVChangeListenerNetPrxy> proxy = std::move(it->second);
        m_listeners.erase(it);
        // When this throws, the entry is gone but the proxy stays attached.
        m_coreService->UnregisterDAVChangeListener(proxy);
        return proxy;
    });
    // Only now, with m_Mutex released.
    if (removed) {
        removed->ResetListener();
    }
}

void VX_STDCALL
DAVFileServiceCppPrxy::CancelPendingOperations(DAVFileServiceMethodType methodType) {
    BridgedCall([&] { m_coreService->CancelPendingOperations(Converter::Convert(methodType)); });
}

}  // namespace Vixora::DAVClient

Vixora::IDAVFileService* VX_CDECL CreateDACClient(const Vixora::VXChar* deviceid,
                                                  Vixora::IVXCore* core,
                                                  const Vixora::VXChar* partition) {
    const auto* own = Vixora::Facade::VXCoreCppPrxy::FromInterface(core);
    if (own == nullptr) {
        return nullptr;
    }
    using Vixora::Foundation::MarshalHelper;
    return Vixora::Foundation::BridgedCall([&]() -> Vixora::IDAVFileService* {
        auto client = Vixora::Core::DAVServiceFactory::CreateDAVClient(
            MarshalHelper::ToCoreString(deviceid), own->GetManagedCore(),
            MarshalHelper::ToCoreString(partition));
        return new Vixora::DAVClient::DAVFileServiceCppPrxy(deviceid, std::move(client));
    });
}

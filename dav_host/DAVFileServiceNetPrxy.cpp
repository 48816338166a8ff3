// DAVFileServiceNetPrxy: the core uses a host's file service; CreateDAVService.
#include "dav_host/DAVFileServiceNetPrxy.h"

#include <memory>
#include <utility>
#include <vector>

#include "api/DAVPropertyTypes.h"
#include "api/IDAVProperty.h"
#include "api/VXArray.h"
#include "api/VXString.h"
#include "core/DAVServiceFactory.h"
#include "core/ErrorCode.h"
#include "core/VXCoreException.h"
#include "dav_client/DAVPropertyCppPrxy.h"
#include "dav_host/DAVChangeListenerRegistry.h"
#include "dav_host/DAVPropertyNetPrxy.h"
#include "dav_host/DAVResourceNetPrxy.h"
#include "facade/VXServiceCppPrxy.h"
#include "foundation/BridgedCall.h"
#include "foundation/Converter.h"
#include "foundation/MarshalHelper.h"
#include "foundation/ProxyArray.h"
#include "foundation/ReverseCall.h"
#include "platform/Com.h"
#include "runtime/Throw.h"
#include "stream/IStreamCppPrxy.h"
#include "stream/IStreamNetPrxy.h"

namespace Vixora::DAVHost {

using Foundation::Converter;
using Foundation::MarshalHelper;
using Foundation::ProxyArray;
using Foundation::ReverseCall;

namespace {

// One COM reference, released when the holder goes.
struct ReleaseReference {
    // std::unique_ptr never calls its deleter on null, so no null check is needed. This drops the
    // one reference that IStreamCppPrxy::Create handed back.
    void operator()(IUnknown* p) const noexcept { p->Release(); }
};

// A temporary native object, disposed when the holder goes.
struct DisposeObject {
    // Disposes the temporary property wrapper when the single-property SetProperty call leaves,
    // whether the host call returned or threw.
    void operator()(IDAVProperty* p) const { p->Dispose(); }
};

// The core's type list as the host reads it: the converted values in order. A null list raises
// NullReferenceException.
std::vector<DAVPropertyTypes> NativeTypes(const vxrt::Array<Core::VXDAVPropertyTypes>& types) {
    const std::int32_t n = types.Length();
    std::vector<DAVPropertyTypes> list;
    // The length is never negative, so the cast is exact, and reserving once keeps push_back from
    // reallocating inside the loop.
    list.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        list.push_back(Converter::Convert(types[i]));
    }
    return list;
}

// An empty list is passed as (nullptr, 0) instead of an empty vector's data pointer. The native
// client proxy accepts a null list with count 0; it refuses a null list only when the count is
// above 0.
DAVPropertyTypes* Items(std::vector<DAVPropertyTypes>& list) {
    return list.empty() ? nullptr : list.data();
}

int Count(const std::vector<DAVPropertyTypes>& list) {
    // The size came from an int32 length, so it always fits in int.
    return static_cast<int>(list.size());
}

// Temporary native properties over the core's properties, which the host borrows for one call:
// the returned array's container disposes them, in index order, when it goes (also those made
// before a failure part-way). A null array raises NullReferenceException before any is made.
VXArray<IDAVProperty*> BorrowedProperties(
    const vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>& props) {
    // The check comes before ToNative, so a null array makes no wrappers and leaves nothing to
    // dispose.
    if (props.IsNull()) {
        vxrt::ThrowNullReference();
    }
    return ProxyArray::ToNative<IDAVProperty, DAVClient::DAVPropertyCppPrxy>(props);
}

IDAVProperty** Items(const VXArray<IDAVProperty*>& array) {
    // For a non-empty array this is the address of its first slot. It stays valid while the
    // caller's local array lives, which is until the host call has returned.
    return array.GetCount() == 0 ? nullptr : &array[0];
}

// A core stream that adopts the reference that comes with `stream`; when the proxy cannot be
// made, the reference is released instead of lost.
vxrt::Ref<vxrt::Stream> AdoptStream(IStream* stream) {
    try {
        return vxrt::New<IStreamNetPrxy>(stream);
    } catch (...) {
        // Only a non-null stream carries a reference to give back.
        if (stream != nullptr) {
            stream->Release();
        }
        throw;
    }
}

}  // namespace

// takeOwnership is passed straight to m_srv and decides whether Dispose() ends the host's service.
// CreateDAVService passes false.
DAVFileServiceNetPrxy::DAVFileServiceNetPrxy(Vixora::IDAVFileService* srv,
                                             bool takeOwnership) noexcept
    : m_srv(srv, takeOwnership) {}

DAVFileServiceNetPrxy::~DAVFileServiceNetPrxy() = default;

vxrt::Ref<vxrt::Stream> DAVFileServiceNetPrxy::DownloadFile(vxrt::String uri, std::int64_t pos,
                                                            std::int64_t len) {
    // The service is fetched and the URI converted inside the frame. The stream the host returns
    // comes with one reference, which AdoptStream either hands to the core stream or releases.
    return ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        return AdoptStream(srv->DownloadFile(nativeUri, pos, len));
    });
}

void DAVFileServiceNetPrxy::UploadFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data) {
    // The native stream wrapper is made before the frame, so its failure reaches the core as
    // thrown. Its reference is released when this method leaves, after the host call; by COM
    // rules, a host that keeps the stream takes its own reference.
    const std::unique_ptr<IStreamCppPrxy, ReleaseReference> stream(
        IStreamCppPrxy::Create(std::move(data)));
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        srv->UploadFile(nativeUri, stream.get());
    });
}

void DAVFileServiceNetPrxy::UploadPartialFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data,
                                              std::int64_t pos, std::int64_t len) {
    // Same life cycle as UploadFile's stream. pos and len go to the host unchanged.
    const std::unique_ptr<IStreamCppPrxy, ReleaseReference> stream(
        IStreamCppPrxy::Create(std::move(data)));
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        srv->UploadPartialFile(nativeUri, stream.get(), pos, len);
    });
}

void DAVFileServiceNetPrxy::Delete(vxrt::String uri) {
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        srv->Delete(MarshalHelper::ToNativeArgument(uri));
    });
}

void DAVFileServiceNetPrxy::CreateDir(vxrt::String uri) {
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        srv->CreateDir(MarshalHelper::ToNativeArgument(uri));
    });
}

void DAVFileServiceNetPrxy::Move(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) {
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        // Both URIs are converted before the host is called, so a failed conversion of either one
        // reaches the host with nothing.
        const VXString src = MarshalHelper::ToNativeArgument(srcUri);
        const VXString dest = MarshalHelper::ToNativeArgument(destUri);
        srv->Move(src, dest, bOverwrite);
    });
}

void DAVFileServiceNetPrxy::Copy(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) {
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXString src = MarshalHelper::ToNativeArgument(srcUri);
        const VXString dest = MarshalHelper::ToNativeArgument(destUri);
        srv->Copy(src, dest, bOverwrite);
    });
}

void DAVFileServiceNetPrxy::CopyRemote(vxrt::String srcUri, vxrt::String destUri,
                                       vxrt::String destDeviceID, bool bOverwrite) {
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        // All three strings are converted first, in argument order. The host sees the call only
        // when all three succeeded.
        const VXString src = MarshalHelper::ToNativeArgument(srcUri);
        const VXString dest = MarshalHelper::ToNativeArgument(destUri);
        const VXString device = MarshalHelper::ToNativeArgument(destDeviceID);
        srv->CopyRemote(src, dest, device, bOverwrite);
    });
}

vxrt::Ref<Core::IDAVResource> DAVFileServiceNetPrxy::Browse(vxrt::String uri, std::int32_t depth) {
    return ReverseCall([&]() -> vxrt::Ref<Core::IDAVResource> {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        // The returned resource is adopted even when null; a null one gives a proxy whose members
        // raise NullReferenceException.
        return DAVResourceNetPrxy::Adopt(srv->Browse(nativeUri, depth));
    });
}

vxrt::Ref<Core::IDAVResource> DAVFileServiceNetPrxy::Browse(
    vxrt::String uri, vxrt::String lastModificationTime, std::int32_t depth,
    vxrt::Array<Core::VXDAVPropertyTypes> inlcudedProperties) {
    return ReverseCall([&]() -> vxrt::Ref<Core::IDAVResource> {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        const VXString since = MarshalHelper::ToNativeArgument(lastModificationTime);
        std::vector<DAVPropertyTypes> types;
        // A null type list is passed as (nullptr, 0), unlike QueryAdvProperties, which refuses a
        // null list.
        if (!inlcudedProperties.IsNull()) {
            types = NativeTypes(inlcudedProperties);
        }
        return DAVResourceNetPrxy::Adopt(
            srv->Browse(nativeUri, since, depth, Items(types), Count(types)));
    });
}

vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> DAVFileServiceNetPrxy::GetAdvPropertyNames(
    vxrt::String uri) {
    return ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        const VXArray<IDAVProperty*> names = srv->GetAdvPropertyNames(nativeUri);
        return ProxyArray::ToCore<Core::IVXDAVProperty, DAVPropertyNetPrxy>(names);
    });
}

vxrt::Ref<Core::IDAVResource> DAVFileServiceNetPrxy::QueryAdvProperties(
    vxrt::String uri, vxrt::Array<Core::VXDAVPropertyTypes> props) {
    return ReverseCall([&]() -> vxrt::Ref<Core::IDAVResource> {
        // The list is converted before the service is fetched, so a null list raises
        // NullReferenceException before the host is reached.
        std::vector<DAVPropertyTypes> types = NativeTypes(props);
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        return DAVResourceNetPrxy::Adopt(
            srv->QueryAdvProperties(nativeUri, Items(types), Count(types)));
    });
}

void DAVFileServiceNetPrxy::SetProperty(vxrt::String uri,
                                        vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> props) {
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        // borrowed is a local, so its container disposes the temporary wrappers when the lambda
        // leaves. The host may use the pointers only for the length of its call.
        const VXArray<IDAVProperty*> borrowed = BorrowedProperties(props);
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        srv->SetProperty(nativeUri, Items(borrowed), borrowed.GetCount());
    });
}

void DAVFileServiceNetPrxy::SetProperty(vxrt::String uri, vxrt::Ref<Core::IVXDAVProperty> prop) {
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        // The wrapper is made even over a null core property; such a wrapper answers every
        // operation with code 0.
        const std::unique_ptr<IDAVProperty, DisposeObject> borrowed(
            new DAVClient::DAVPropertyCppPrxy(std::move(prop)));
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        srv->SetProperty(nativeUri, borrowed.get());
    });
}

void DAVFileServiceNetPrxy::DeleteProperty(
    vxrt::String uri, vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> removeProps) {
    ReverseCall([&] {
        Vixora::IDAVFileService* const srv = m_srv.Get();
        const VXArray<IDAVProperty*> borrowed = BorrowedProperties(removeProps);
        const VXString nativeUri = MarshalHelper::ToNativeArgument(uri);
        srv->DeleteProperty(nativeUri, Items(borrowed), borrowed.GetCount());
    });
}

void DAVFileServiceNetPrxy::RegisterDAVChangeListener(
    vxrt::Ref<Core::IDAVChangeListener> listener) {
    // Runs outside ReverseCall: the registry makes the host's call itself and lets its failure
    // pass as thrown. The native listener belongs to the module's registry, so registering one
    // core listener through two proxies still makes only one native listener.
    DAVChangeListenerRegistry::Module().Register(listener, *m_srv.Get());
}

void DAVFileServiceNetPrxy::UnregisterDAVChangeListener(
    vxrt::Ref<Core::IDAVChangeListener> listener) {
    DAVChangeListenerRegistry::Module().Unregister(listener, *m_srv.Get());
}

void DAVFileServiceNetPrxy::CancelPendingOperations(Core::DAVFileServiceMethodType methodType) {
    // The core's method type is converted inside the frame, so a value without a native
    // counterpart also fails there.
    ReverseCall([&] { m_srv.Get()->CancelPendingOperations(Converter::Convert(methodType)); });
}

void DAVFileServiceNetPrxy::Dispose() {
    // Whether the host's service is ended depends on the takeOwnership given at construction.
    m_srv.Dispose();
}

}  // namespace Vixora::DAVHost

// The host keeps its service: the proxy never disposes it. A null service is refused before the
// core is asked. The new-expression frees the service wrapper's memory when its constructor
// fails, and a proxy that the core did not keep goes with its last handle.
Vixora::IVXService* VX_CDECL CreateDAVService(Vixora::IDAVFileService* p) {
    return Vixora::Foundation::BridgedCall([&]() -> Vixora::IVXService* {
        // A null service is refused here, before any proxy or core service is made.
        if (p == nullptr) {
            throw Vixora::Core::VXCoreException(
                Vixora::Core::ErrorCode::InvalidArgument,
                vxrt::String(
                    u"CreateDAVService needs a file service to serve; it was given none."));
        }
        // false: the host keeps its service, and this proxy's Dispose() leaves it alive.
        auto proxy = vxrt::New<Vixora::DAVHost::DAVFileServiceNetPrxy>(p, false);
        // The caller owns the returned service wrapper. The core service holds the proxy through
        // its handle.
        return new Vixora::Facade::VXServiceCppPrxy(
            Vixora::Core::DAVServiceFactory::CreateDAVService(std::move(proxy)));
    });
}

// DAV client operations as requests over the network.
#include "refcore/DAVClient.h"

#include "core/VXCoreException.h"
#include "refcore/BodyStream.h"
#include "refcore/DAVRecordConverter.h"
#include "refcore/Device.h"
#include "refcore/StreamBody.h"
#include "refcore/http/WebDAVClient.h"

namespace Vixora::RefCore {

using Core::DAVFileServiceMethodType;
using Core::ErrorCode;
using Core::VXCoreException;

namespace {

// A null String becomes empty text, so a null argument and an empty one reach the serving side the
// same way.
std::u16string TextOf(const vxrt::String& s) {
    return s.IsNull() ? std::u16string() : std::u16string(s.View());
}

// A null array gives nullopt, meaning no list was sent, while an empty array gives an empty list.
// Each type is sent as its number, in the caller's order.
std::optional<std::vector<std::int32_t>> TypesOf(
    const vxrt::Array<Core::VXDAVPropertyTypes>& types) {
    if (types.IsNull()) {
        return std::nullopt;
    }
    std::vector<std::int32_t> numbers;
    for (std::int32_t i = 0; i < types.Length(); ++i) {
        numbers.push_back(static_cast<std::int32_t>(types[i]));
    }
    return numbers;
}

// This returns null when the answer carries no resource.
vxrt::Ref<Core::IDAVResource> ResourceOf(const DAVResponse& response) {
    return response.resource ? DAVRecordConverter::ToResource(*response.resource) : nullptr;
}

// Only the operation and the uri are set here. Run fills in serviceUrl, and each caller adds its
// own fields.
DAVRequest Request(DAVOperation operation, const vxrt::String& uri) {
    DAVRequest r;
    r.operation = operation;
    r.uri = TextOf(uri);
    return r;
}

}  // namespace

// The listener set is made once and passed by shared pointer to the device's subscribe and
// unsubscribe calls, so every subscription of this client refers to the same set.
DAVClient::DAVClient(vxrt::Ref<Device> device, std::u16string deviceId, std::u16string partition)
    : m_device(std::move(device)),
      m_deviceId(std::move(deviceId)),
      m_partition(std::move(partition)),
      m_listeners(std::make_shared<ListenerSet<Core::IDAVChangeListener>>()) {}

DAVClient::~DAVClient() {
    // Listeners are cleared and disposed before the subscription ends, so the set is already empty
    // if a change arrives during the unsubscribe.
    for (const auto& l : m_listeners->Clear()) {
        DAVRecordConverter::DisposeReceived(l);
    }
    if (m_subscribed) {
        try {
            m_device->UnsubscribeChanges(m_deviceId, m_subscribedUrl, m_listeners);
        } catch (...) {
            // The serving side is gone or failed: there is nothing left to end.
        }
    }
}

// Cancellation is checked before resolving the service, before sending and after the answer. A
// cancel that arrives while SendDAVRequest waits is seen only when the answer comes back, and that
// answer is then dropped. The service URL is resolved on every call rather than kept.
DAVResponse DAVClient::Run(DAVRequest request, PendingOperations::Ticket& ticket) {
    ticket.Check();
    request.serviceUrl = m_device->ResolveFileService(m_deviceId, m_partition);
    ticket.Check();
    DAVResponse response = m_device->SendDAVRequest(m_deviceId, request);
    ticket.Check();
    // A failed answer becomes a VXCoreException carrying the serving side's own code and message.
    if (!response.ok) {
        throw VXCoreException(response.code, vxrt::String(response.message));
    }
    return response;
}

vxrt::Ref<vxrt::Stream> DAVClient::DownloadFile(vxrt::String uri, std::int64_t pos,
                                                std::int64_t len) {
    // The ticket is made before any other step, so a CancelPendingOperations of this kind, or of
    // All, reaches every check of this call.
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::DownloadFile);
    auto request = Request(DAVOperation::DownloadFile, uri);
    request.pos = pos;
    request.len = len;
    auto response = Run(std::move(request), ticket);
    // With no body, the caller gets a null stream rather than an empty one.
    if (!response.body) {
        return nullptr;
    }
    // The new stream takes ownership of the received body, and its reads pull the bytes from it.
    return vxrt::New<BodyStream>(std::move(response.body));
}

void DAVClient::UploadFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::UploadFile);
    auto request = Request(DAVOperation::UploadFile, uri);
    // The serving side pulls the caller's stream through the body; the body closes it once,
    // at the latest when the request is dropped at the end of Run.
    request.body = std::make_shared<StreamBody>(std::move(data), [&] { ticket.Check(); });
    Run(std::move(request), ticket);
}

void DAVClient::UploadPartialFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data, std::int64_t pos,
                                  std::int64_t len) {
    // This kind is separate from UploadFile, so cancelling UploadFile operations leaves partial
    // uploads running.
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::UploadPartialFile);
    auto request = Request(DAVOperation::UploadPartialFile, uri);
    request.pos = pos;
    request.len = len;
    // The serving side pulls the caller's stream through the body; the body closes it once,
    // at the latest when the request is dropped at the end of Run.
    request.body = std::make_shared<StreamBody>(std::move(data), [&] { ticket.Check(); });
    Run(std::move(request), ticket);
}

void DAVClient::Delete(vxrt::String uri) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::Delete);
    Run(Request(DAVOperation::Delete, uri), ticket);
}

void DAVClient::CreateDir(vxrt::String uri) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::CreateDir);
    Run(Request(DAVOperation::CreateDir, uri), ticket);
}

void DAVClient::Move(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::Move);
    auto request = Request(DAVOperation::Move, srcUri);
    // A null destination is sent as empty text, like the source.
    request.destUri = TextOf(destUri);
    request.overwrite = bOverwrite;
    Run(std::move(request), ticket);
}

void DAVClient::Copy(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::Copy);
    auto request = Request(DAVOperation::Copy, srcUri);
    request.destUri = TextOf(destUri);
    request.overwrite = bOverwrite;
    Run(std::move(request), ticket);
}

void DAVClient::CopyRemote(vxrt::String srcUri, vxrt::String destUri, vxrt::String destDeviceID,
                           bool bOverwrite) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::CopyRemote);
    auto request = Request(DAVOperation::CopyRemote, srcUri);
    request.destUri = TextOf(destUri);
    request.destDeviceId = TextOf(destDeviceID);
    // A null or empty destination device fails before any network request is made.
    if (request.destDeviceId.empty()) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"A remote copy needs a destination device."));
    }
    // The destination partition is looked up only after the destination device is known to be
    // named.
    request.destPartition = m_device->ActivePartitionFor(request.destDeviceId);
    request.overwrite = bOverwrite;
    Run(std::move(request), ticket);
}

vxrt::Ref<Core::IDAVResource> DAVClient::Browse(vxrt::String uri, std::int32_t depth) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::Browse);
    auto request = Request(DAVOperation::Browse, uri);
    request.depth = depth;
    return ResourceOf(Run(std::move(request), ticket));
}

vxrt::Ref<Core::IDAVResource> DAVClient::Browse(
    vxrt::String uri, vxrt::String lastModificationTime, std::int32_t depth,
    vxrt::Array<Core::VXDAVPropertyTypes> inlcudedProperties) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::Browse);
    auto request = Request(DAVOperation::Browse, uri);
    // This flag tells the serving side which overload was called, even when the extra arguments
    // are null or empty.
    request.fourArgumentBrowse = true;
    request.lastModificationTime = TextOf(lastModificationTime);
    request.depth = depth;
    // A null property list is sent as absent rather than empty.
    request.propertyTypes = TypesOf(inlcudedProperties);
    return ResourceOf(Run(std::move(request), ticket));
}

vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> DAVClient::GetAdvPropertyNames(vxrt::String uri) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::GetAdvPropertyNames);
    auto response = Run(Request(DAVOperation::GetAdvPropertyNames, uri), ticket);
    // The answer's property records are rebuilt as new core properties. An empty answer gives an
    // empty array, not null.
    return DAVRecordConverter::ToProperties(response.properties);
}

vxrt::Ref<Core::IDAVResource> DAVClient::QueryAdvProperties(
    vxrt::String uri, vxrt::Array<Core::VXDAVPropertyTypes> props) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::QueryAdvProperties);
    // Unlike Browse, where a null list means absent, a property query rejects a null list.
    if (props.IsNull()) {
        throw VXCoreException(ErrorCode::InvalidArgument,
                              vxrt::String(u"A property query needs a list of types."));
    }
    auto request = Request(DAVOperation::QueryAdvProperties, uri);
    request.propertyTypes = TypesOf(props);
    return ResourceOf(Run(std::move(request), ticket));
}

void DAVClient::SetProperty(vxrt::String uri, vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> props) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::SetProperty);
    auto request = Request(DAVOperation::SetProperty, uri);
    // A null array gives no records, and null elements are skipped.
    request.properties = DAVRecordConverter::ToRecords(props);
    Run(std::move(request), ticket);
}

void DAVClient::SetProperty(vxrt::String uri, vxrt::Ref<Core::IVXDAVProperty> prop) {
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::SetProperty);
    if (!prop) {
        throw VXCoreException(ErrorCode::InvalidArgument, vxrt::String(u"A property is needed."));
    }
    auto request = Request(DAVOperation::SetProperty, uri);
    request.properties.push_back(DAVRecordConverter::ToRecord(*prop));
    // This flag marks the single-property overload for the serving side.
    request.singleProperty = true;
    Run(std::move(request), ticket);
}

void DAVClient::DeleteProperty(vxrt::String uri,
                               vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> removeProps) {
    // Removing a property changes it: the operation counts as SetProperty for cancelling.
    PendingOperations::Ticket ticket(m_pending, DAVFileServiceMethodType::SetProperty);
    auto request = Request(DAVOperation::DeleteProperty, uri);
    request.properties = DAVRecordConverter::ToRecords(removeProps);
    Run(std::move(request), ticket);
}

void DAVClient::RegisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) {
    if (!listener) {
        throw VXCoreException(ErrorCode::InvalidArgument, vxrt::String(u"A listener is needed."));
    }
    // A device id in URL form names a file service reached over HTTP, which this code rejects for
    // change listeners.
    if (WebDAVClient::IsHttpUrl(m_deviceId)) {
        throw VXCoreException(ErrorCode::NotSupported,
                              vxrt::String(u"A file service reached by URL reports no changes."));
    }
    std::lock_guard lock(m_Mutex);
    // Registering a listener that is already held does nothing.
    if (m_listeners->Contains(listener)) {
        return;
    }
    if (!m_subscribed) {
        const auto url = m_device->ResolveFileService(m_deviceId, m_partition);
        m_device->SubscribeChanges(m_deviceId, url, m_listeners);  // throws: nothing kept
        m_subscribed = true;
        // The resolved URL is kept so that ending the subscription uses the same service, whatever
        // ResolveFileService later returns.
        m_subscribedUrl = url;
    }
    m_listeners->Add(std::move(listener));
}

void DAVClient::UnregisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) {
    std::lock_guard lock(m_Mutex);
    // Remove gives back the stored listener, or null when it was not registered, so unregistering
    // twice is harmless.
    auto removed = m_listeners->Remove(listener);
    if (!removed) {
        return;
    }
    // The core is done with a removed listener: it ends it.
    DAVRecordConverter::DisposeReceived(removed);
    // The subscription stays while any listener remains.
    if (!m_listeners->Empty() || !m_subscribed) {
        return;
    }
    // The flag is cleared before the call, so if UnsubscribeChanges throws, the destructor does
    // not try again.
    m_subscribed = false;
    m_device->UnsubscribeChanges(m_deviceId, m_subscribedUrl, m_listeners);
}

void DAVClient::CancelPendingOperations(DAVFileServiceMethodType methodType) {
    // Only operations that already hold a ticket are affected.
    m_pending.Cancel(methodType);
}

}  // namespace Vixora::RefCore

// Serving DAV requests.
#include "refcore/DAVRequestHandler.h"

#include <exception>

#include "core/VXCoreException.h"
#include "refcore/BodyStream.h"
#include "refcore/DAVRecordConverter.h"
#include "refcore/StreamBody.h"
#include "runtime/MemoryStream.h"

namespace Vixora::RefCore {

using Core::VXDAVPropertyTypes;

namespace {

// Wraps the record's UTF-16 text as a runtime string for the service's calls.
vxrt::String Text(const std::u16string& s) {
    return vxrt::String(s);
}

// A nullopt list becomes a null array, not an empty one, so the service can tell "no list" from
// "no types". Each number is cast to VXDAVPropertyTypes as it stands; for example {3, 7} gives an
// array of length 2 holding types 3 and 7.
vxrt::Array<VXDAVPropertyTypes> TypeList(const std::optional<std::vector<std::int32_t>>& types) {
    if (!types) {
        return nullptr;
    }
    auto list = vxrt::Array<VXDAVPropertyTypes>::New(static_cast<std::int32_t>(types->size()));
    for (std::int32_t i = 0; i < list.Length(); ++i) {
        list[i] = static_cast<VXDAVPropertyTypes>((*types)[static_cast<std::size_t>(i)]);
    }
    return list;
}

// A null resource becomes nullopt, which the response carries as "the service gave null".
// Otherwise ToRecord copies the tree and disposes the objects it read.
std::optional<ResourceRecord> Copied(const vxrt::Ref<Core::IDAVResource>& resource) {
    if (!resource) {
        return std::nullopt;
    }
    return DAVRecordConverter::ToRecord(resource);
}

// Hands `body` to the service as a stream and closes that stream once after the call (which ends
// the transfer: the sending side closes its source).
template <class Call>
void WithUploadStream(const std::shared_ptr<IDAVBody>& body, Call&& call) {
    // Without a body the service still gets a stream, an empty one, so that it reads zero bytes
    // rather than a null.
    vxrt::Ref<vxrt::Stream> stream = body
                                         ? vxrt::Ref<vxrt::Stream>(vxrt::New<BodyStream>(body))
                                         : vxrt::Ref<vxrt::Stream>(vxrt::New<vxrt::MemoryStream>());
    // The guard's destructor closes the stream whether `call` returns or throws. So the sending
    // side's source ends exactly once, even when the upload fails.
    struct CloseOnce {
        vxrt::Ref<vxrt::Stream>& s;
        ~CloseOnce() { s->Close(); }
    } close{stream};
    call(stream);
}

}  // namespace

// Rethrows the exception being handled so that it can be sorted by type. Outside a catch block,
// `throw;` has nothing to rethrow and std::terminate ends the process.
DAVResponse DAVRequestHandler::FailureOfCurrentException() {
    DAVResponse failure;
    failure.ok = false;
    try {
        throw;
    } catch (const Core::VXCoreException& e) {
        // Only a VXCoreException supplies its own code; the runtime and standard exceptions below
        // keep the default Unknown.
        failure.code = e.get_Code();
        failure.message = std::u16string(e.Message().View());
    } catch (const vxrt::Exception& e) {
        failure.message = std::u16string(e.Message().View());
    } catch (const std::exception& e) {
        // The what() text is read as UTF-8.
        failure.message = std::u16string(vxrt::String::FromUtf8(e.what()).View());
    } catch (...) {
        failure.code = Core::ErrorCode::InternalError;
        failure.message = u"The file service failed without a reason.";
    }
    return failure;
}

// Runs one operation per case. Any exception, from the service or from a conversion, reaches the
// catch at the end and becomes a failure response. A request that returns normally answers with
// the default ok=true.
DAVResponse DAVRequestHandler::Handle(Core::IDAVFileService& service, const DAVRequest& r) {
    DAVResponse response;
    try {
        switch (r.operation) {
            case DAVOperation::DownloadFile: {
                auto stream = service.DownloadFile(Text(r.uri), r.pos, r.len);
                // A null stream leaves the body null, which the client reads as the service having
                // given null.
                if (stream) {
                    // Read as the client pulls it; closed once when the transfer ends.
                    response.body = std::make_shared<StreamBody>(std::move(stream));
                }
                break;
            }
            case DAVOperation::UploadFile:
                WithUploadStream(r.body, [&](auto& s) { service.UploadFile(Text(r.uri), s); });
                break;
            case DAVOperation::UploadPartialFile:
                WithUploadStream(r.body, [&](auto& s) {
                    service.UploadPartialFile(Text(r.uri), s, r.pos, r.len);
                });
                break;
            case DAVOperation::Delete:
                service.Delete(Text(r.uri));
                break;
            case DAVOperation::CreateDir:
                service.CreateDir(Text(r.uri));
                break;
            case DAVOperation::Move:
                service.Move(Text(r.uri), Text(r.destUri), r.overwrite);
                break;
            case DAVOperation::Copy:
                service.Copy(Text(r.uri), Text(r.destUri), r.overwrite);
                break;
            case DAVOperation::Browse:
                // fourArgumentBrowse picks the overload. Only the four-argument call passes the
                // modification time and the type list, which may be null.
                response.resource = Copied(
                    r.fourArgumentBrowse ? service.Browse(Text(r.uri), Text(r.lastModificationTime),
                                                          r.depth, TypeList(r.propertyTypes))
                                         : service.Browse(Text(r.uri), r.depth));
                break;
            case DAVOperation::GetAdvPropertyNames: {
                const auto names = service.GetAdvPropertyNames(Text(r.uri));
                response.properties = DAVRecordConverter::ToRecords(names);
                // The records are copied first, and only then is each received property disposed.
                // A null array yields no records and nothing to dispose.
                if (!names.IsNull()) {
                    for (std::int32_t i = 0; i < names.Length(); ++i) {
                        DAVRecordConverter::DisposeReceived(names[i]);
                    }
                }
                break;
            }
            case DAVOperation::QueryAdvProperties:
                response.resource = Copied(service.QueryAdvProperties(
                    Text(r.uri), TypeList(r.propertyTypes.value_or(std::vector<std::int32_t>{}))));
                break;
            case DAVOperation::SetProperty:
                // A single-property request with an empty list falls through to the list overload,
                // with an empty array.
                if (r.singleProperty && !r.properties.empty()) {
                    service.SetProperty(Text(r.uri),
                                        DAVRecordConverter::ToProperty(r.properties[0]));
                } else {
                    service.SetProperty(Text(r.uri),
                                        DAVRecordConverter::ToProperties(r.properties));
                }
                break;
            case DAVOperation::DeleteProperty:
                service.DeleteProperty(Text(r.uri), DAVRecordConverter::ToProperties(r.properties));
                break;
            // CopyRemote has no case here, so it lands in this branch and answers NotSupported.
            default:
                throw Core::VXCoreException(
                    Core::ErrorCode::NotSupported,
                    vxrt::String(u"The file service cannot run this request."));
        }
    } catch (...) {
        // Catches everything so that no exception leaves Handle.
        return FailureOfCurrentException();
    }
    return response;
}

}  // namespace Vixora::RefCore

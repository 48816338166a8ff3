// FakeDAVFileService: the scriptable core DAV client.
#include "tests/fakecore/FakeDAVFileService.h"

#include <algorithm>
#include <string>

#include "tests/fakecore/Script.h"

namespace Vixora::FakeCore {

namespace {

using Args = std::string;

// Every member is logged as "IDAVFileService." plus its name. The args string defaults to empty
// for members logged without arguments, such as the listener members.
bool Enter(const char* member, const Args& args = Args()) {
    return Script::Get().Enter(std::string("IDAVFileService.") + member, args);
}

// A shorthand so each string argument is rendered the same way as the factories render theirs.
Args Of(const vxrt::String& s) {
    return Script::Arg(s);
}

// Built piecewise: prepending to a temporary trips g++ 12's -Wrestrict in optimised builds.
template <class T>
Args CountOf(const vxrt::Array<T>& items) {
    // Only the array's length is logged, never its elements: a null array logs "null", and three
    // items log "[3]".
    if (items.IsNull()) {
        return "null";
    }
    Args text = "[";
    text += std::to_string(items.Length());
    text += "]";
    return text;
}

}  // namespace

// advPropertyNames starts as a length-0 array, so GetAdvPropertyNames answers empty rather than
// null until a test assigns it.
FakeDAVFileService::FakeDAVFileService()
    : advPropertyNames(vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>::New(0)) {}

FakeDAVFileService::~FakeDAVFileService() = default;

vxrt::Ref<vxrt::Stream> FakeDAVFileService::DownloadFile(vxrt::String uri, std::int64_t pos,
                                                         std::int64_t len) {
    // The log line is uri, pos, len. For example, offset 0 and length 100 log ",0,100" after the
    // uri.
    if (Enter("DownloadFile", Of(uri) + "," + Script::Arg(pos) + "," + Script::Arg(len))) {
        return nullptr;
    }
    // Returns whatever stream the test stored, which is null by default.
    return downloadStream;
}

void FakeDAVFileService::UploadFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data) {
    // Runs before Enter, so the hook sees the stream even on calls the script plans to fail.
    if (onUpload) {
        onUpload(data);
    }
    // Enter's answer is discarded because there is no result to null out.
    Enter("UploadFile", Of(uri));
}

void FakeDAVFileService::UploadPartialFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data,
                                           std::int64_t pos, std::int64_t len) {
    if (onUpload) {
        onUpload(data);
    }
    // Same order as UploadFile: the hook first, then a log with pos and len appended.
    Enter("UploadPartialFile", Of(uri) + "," + Script::Arg(pos) + "," + Script::Arg(len));
}

void FakeDAVFileService::Delete(vxrt::String uri) {
    // Delete, CreateDir, Move, Copy and CopyRemote only log; they record nothing in the public
    // fields.
    Enter("Delete", Of(uri));
}

void FakeDAVFileService::CreateDir(vxrt::String uri) {
    Enter("CreateDir", Of(uri));
}

void FakeDAVFileService::Move(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) {
    Enter("Move", Of(srcUri) + "," + Of(destUri) + "," + Script::Arg(bOverwrite));
}

void FakeDAVFileService::Copy(vxrt::String srcUri, vxrt::String destUri, bool bOverwrite) {
    Enter("Copy", Of(srcUri) + "," + Of(destUri) + "," + Script::Arg(bOverwrite));
}

void FakeDAVFileService::CopyRemote(vxrt::String srcUri, vxrt::String destUri,
                                    vxrt::String destDeviceID, bool bOverwrite) {
    Enter("CopyRemote",
          Of(srcUri) + "," + Of(destUri) + "," + Of(destDeviceID) + "," + Script::Arg(bOverwrite));
}

vxrt::Ref<Core::IDAVResource> FakeDAVFileService::Browse(vxrt::String uri, std::int32_t depth) {
    // Depth is widened to int64 only for logging.
    if (Enter("Browse", Of(uri) + "," + Script::Arg(static_cast<std::int64_t>(depth)))) {
        return nullptr;
    }
    return browseResult;
}

vxrt::Ref<Core::IDAVResource> FakeDAVFileService::Browse(
    vxrt::String uri, vxrt::String lastModificationTime, std::int32_t depth,
    vxrt::Array<Core::VXDAVPropertyTypes> inlcudedProperties) {
    // Recorded before Enter, so a call that returns null still leaves its requested types visible
    // to the test.
    lastTypes = inlcudedProperties;
    if (Enter("Browse", Of(uri) + "," + Of(lastModificationTime) + "," +
                            Script::Arg(static_cast<std::int64_t>(depth)) + "," +
                            CountOf(inlcudedProperties))) {
        return nullptr;
    }
    return browseResult;
}

vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> FakeDAVFileService::GetAdvPropertyNames(
    vxrt::String uri) {
    // A true answer from Enter yields a default-constructed array instead of advPropertyNames.
    if (Enter("GetAdvPropertyNames", Of(uri))) {
        return vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>();
    }
    return advPropertyNames;
}

vxrt::Ref<Core::IDAVResource> FakeDAVFileService::QueryAdvProperties(
    vxrt::String uri, vxrt::Array<Core::VXDAVPropertyTypes> props) {
    // Shares browseResult with both Browse overloads, so one stored resource answers all three
    // members.
    lastTypes = props;
    if (Enter("QueryAdvProperties", Of(uri) + "," + CountOf(props))) {
        return nullptr;
    }
    return browseResult;
}

void FakeDAVFileService::SetProperty(vxrt::String uri,
                                     vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> props) {
    // lastProperties is assigned before the hook and the log, whatever Enter answers.
    lastProperties = props;
    if (onProperties) {
        onProperties(props);
    }
    Enter("SetProperty", Of(uri) + "," + CountOf(props));
}

void FakeDAVFileService::SetProperty(vxrt::String uri, vxrt::Ref<Core::IVXDAVProperty> prop) {
    // The single property is wrapped in a one-element array, so lastProperties has the same shape
    // for both overloads. onProperties is not called here, and the log says "one" instead of a
    // count.
    lastProperties = vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>::New(1);
    lastProperties[0] = prop;
    Enter("SetProperty", Of(uri) + ",one");
}

void FakeDAVFileService::DeleteProperty(vxrt::String uri,
                                        vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> removeProps) {
    // Writes the same lastProperties field as SetProperty; only the logged member name tells the
    // two apart.
    lastProperties = removeProps;
    if (onProperties) {
        onProperties(removeProps);
    }
    Enter("DeleteProperty", Of(uri) + "," + CountOf(removeProps));
}

void FakeDAVFileService::RegisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) {
    // Enter runs before the lock is taken, so the script is never entered while m_Mutex is held.
    // The listener is added whatever Enter answers.
    Enter("RegisterDAVChangeListener");
    std::lock_guard lock(m_Mutex);
    m_listeners.push_back(std::move(listener));
}

void FakeDAVFileService::UnregisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) {
    Enter("UnregisterDAVChangeListener");
    std::lock_guard lock(m_Mutex);
    // erase_if drops every entry that is the same object, so a listener registered twice is gone
    // after one call. Unknown listeners are a no-op.
    std::erase_if(m_listeners, [&](const auto& l) { return l.SameObject(listener); });
}

void FakeDAVFileService::CancelPendingOperations(Core::DAVFileServiceMethodType methodType) {
    // Recorded before Enter, so the last cancelled method type is kept even on planned calls.
    lastMethodType = methodType;
    Enter("CancelPendingOperations", Script::Arg(static_cast<std::int64_t>(methodType)));
}

std::vector<vxrt::Ref<Core::IDAVChangeListener>> FakeDAVFileService::Listeners() const {
    // Returns a copy made under the lock; later registrations do not change it.
    std::lock_guard lock(m_Mutex);
    return m_listeners;
}

void FakeDAVFileService::RaiseObjectsChanged(const vxrt::String& deviceId,
                                             const vxrt::Ref<Core::IDAVResource>& resource) {
    // Iterates over the copy, so a listener may register or unregister from inside
    // OnObjectsChanged without deadlocking on m_Mutex. A listener removed mid-loop still gets this
    // call.
    for (const auto& listener : Listeners()) {
        listener->OnObjectsChanged(deviceId, resource);
    }
}

}  // namespace Vixora::FakeCore

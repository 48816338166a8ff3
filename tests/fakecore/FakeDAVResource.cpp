// The fake core's DAV resource: logs every member and keeps its values in public fields.
#include "tests/fakecore/FakeDAVResource.h"

#include "tests/fakecore/Script.h"

namespace Vixora::FakeCore {

namespace {
// An array is logged only as "null" or its length, so two children log "len=2"; elements never
// appear.
std::string Len(const auto& array) {
    return array.IsNull() ? std::string("null") : "len=" + std::to_string(array.Length());
}
}  // namespace

FakeDAVResource::FakeDAVResource() = default;
FakeDAVResource::~FakeDAVResource() = default;

bool FakeDAVResource::get_IsFolder() {
    // A true answer gives false, whatever isFolder holds.
    return Script::Get().Enter("IDAVResource.get_IsFolder") ? false : isFolder;
}

void FakeDAVResource::set_IsFolder(bool v) {
    // Setters ignore Enter's answer, so a planned call is logged but the field is still assigned.
    Script::Get().Enter("IDAVResource.set_IsFolder", Script::Arg(v));
    isFolder = v;
}

vxrt::String FakeDAVResource::get_URI() {
    return Script::Get().Enter("IDAVResource.get_URI") ? vxrt::String() : uri;
}

void FakeDAVResource::set_URI(vxrt::String v) {
    Script::Get().Enter("IDAVResource.set_URI", Script::Arg(v));
    uri = std::move(v);
}

vxrt::String FakeDAVResource::get_UTCResponseTime() {
    return Script::Get().Enter("IDAVResource.get_UTCResponseTime") ? vxrt::String()
                                                                   : utcResponseTime;
}

void FakeDAVResource::set_UTCResponseTime(vxrt::String v) {
    Script::Get().Enter("IDAVResource.set_UTCResponseTime", Script::Arg(v));
    utcResponseTime = std::move(v);
}

vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> FakeDAVResource::get_Properties() {
    // Returning nullptr here yields a null array, not an empty one.
    if (Script::Get().Enter("IDAVResource.get_Properties")) {
        return nullptr;
    }
    return properties;
}

void FakeDAVResource::set_Properties(vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> v) {
    // Only the incoming array's length goes to the log before the field is replaced.
    Script::Get().Enter("IDAVResource.set_Properties", Len(v));
    properties = std::move(v);
}

vxrt::Array<vxrt::Ref<Core::IDAVResource>> FakeDAVResource::get_ChildNodes() {
    // Same rule as get_Properties: null instead of the stored children.
    if (Script::Get().Enter("IDAVResource.get_ChildNodes")) {
        return nullptr;
    }
    return childNodes;
}

void FakeDAVResource::set_ChildNodes(vxrt::Array<vxrt::Ref<Core::IDAVResource>> v) {
    // Logged by length like set_Properties, then stored.
    Script::Get().Enter("IDAVResource.set_ChildNodes", Len(v));
    childNodes = std::move(v);
}

}  // namespace Vixora::FakeCore

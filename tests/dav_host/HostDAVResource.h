// HostDAVResource: a host's own IDAVResource, as a native file service would implement it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "api/VXArray.h"
#include "api/VXArrayInterfaceContainer.h"
#include "api/VXString.h"
#include "tests/support/InstanceCounter.h"
#include "tests/support/Text.h"

namespace Vixora::Testing {

// A host-built array whose container disposes its elements when the last handle goes.
template <class I>
VXArray<I*> HostArray(const std::vector<I*>& items) {
    if (items.empty()) {
        return VXArray<I*>();
    }
    auto* storage = new I*[items.size()];
    for (std::size_t i = 0; i < items.size(); ++i) {
        storage[i] = items[i];
    }
    return VXArray<I*>(new VXArrayInterfaceContainer<I*>(storage, static_cast<int>(items.size())));
}

// Keeps its values in public fields and logs each call by member name. GetProperties and
// GetChildNodes return what `properties` and `children` make (an empty array when unset), so a
// test decides whether the resource keeps the arrays it hands out. `onCall`, when set, runs first
// in every member but Dispose and may throw. Dispose deletes the object and counts the call.
class HostDAVResource final : public IDAVResource, public InstanceCounter<HostDAVResource> {
public:
    static int Disposals() { return s_disposals.load(); }

    void VX_STDCALL Dispose() override {
        s_disposals.fetch_add(1);
        delete this;
    }
    bool VX_STDCALL IsFolder() override {
        Enter("IsFolder");
        return folder;
    }
    VXString VX_STDCALL GetURI() override {
        Enter("GetURI");
        return uri;
    }
    VXArray<IDAVProperty*> VX_STDCALL GetProperties() override {
        Enter("GetProperties");
        return properties ? properties() : VXArray<IDAVProperty*>();
    }
    VXArray<IDAVResource*> VX_STDCALL GetChildNodes() override {
        Enter("GetChildNodes");
        return children ? children() : VXArray<IDAVResource*>();
    }
    VXString VX_STDCALL GetUTCResponseTime() override {
        Enter("GetUTCResponseTime");
        return responseTime;
    }

    bool folder = false;
    VXString uri;
    VXString responseTime;
    std::function<VXArray<IDAVProperty*>()> properties;
    std::function<VXArray<IDAVResource*>()> children;
    std::vector<std::string> calls;
    std::function<void()> onCall;

private:
    ~HostDAVResource() = default;

    void Enter(const char* member) {
        calls.emplace_back(member);
        if (onCall) {
            onCall();
        }
    }

    static inline std::atomic<int> s_disposals{0};
};

// A new resource at `uri` that its receiver owns.
inline HostDAVResource* NewResource(const char16_t* uri) {
    auto* r = new HostDAVResource();
    r->uri = VXString(T(uri));
    return r;
}

}  // namespace Vixora::Testing

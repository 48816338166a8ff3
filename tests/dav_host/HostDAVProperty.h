// HostDAVProperty: a host's own IDAVProperty, as a native file service would implement it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "api/DAVPropertyTypes.h"
#include "api/IDAVProperty.h"
#include "api/VXString.h"
#include "tests/support/InstanceCounter.h"

namespace Vixora::Testing {

// Keeps its values in public fields and logs each call by member name. `onCall`, when set, runs
// first in every member but Dispose and may throw. Dispose deletes the object and counts the call.
class HostDAVProperty final : public IDAVProperty, public InstanceCounter<HostDAVProperty> {
public:
    static int Disposals() { return s_disposals.load(); }

    void VX_STDCALL Dispose() override {
        s_disposals.fetch_add(1);
        delete this;
    }
    DAVPropertyTypes VX_STDCALL GetType() override {
        Enter("GetType");
        return type;
    }
    VXString VX_STDCALL GetName() override {
        Enter("GetName");
        return name;
    }
    VXString VX_STDCALL GetXmlNamespace() override {
        Enter("GetXmlNamespace");
        return xmlNamespace;
    }
    void VX_STDCALL SetCustomName(const VXString& xmlName, const VXString& ns) override {
        Enter("SetCustomName");
        name = xmlName;
        xmlNamespace = ns;
    }
    VXString VX_STDCALL GetValue() override {
        Enter("GetValue");
        return value;
    }
    void VX_STDCALL SetValue(const VXString& v) override {
        Enter("SetValue");
        value = v;
    }

    DAVPropertyTypes type = DAVPropertyTypes::Custom;
    VXString name;
    VXString xmlNamespace;
    VXString value;
    std::vector<std::string> calls;
    std::function<void()> onCall;

private:
    ~HostDAVProperty() = default;

    void Enter(const char* member) {
        calls.emplace_back(member);
        if (onCall) {
            onCall();
        }
    }

    static inline std::atomic<int> s_disposals{0};
};

}  // namespace Vixora::Testing

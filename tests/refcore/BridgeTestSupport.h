// Helpers of the end-to-end tests: native hosts on the bridge and the reference core.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "api/VXCoreInterop.h"
#include "tests/refcore/LineLog.h"
#include "tests/support/Text.h"

namespace Vixora::RefCoreTesting {

// Each test's devices get ids of their own on the process's network.
inline std::u16string FreshNativeId(const char* label) {
    static std::atomic<int> counter{0};
    std::u16string id;
    for (char c : std::string(label) + "-" + std::to_string(counter.fetch_add(1))) {
        id.push_back(static_cast<char16_t>(c));
    }
    return id;
}

inline std::string Ascii(const VXChar* text) {
    std::string out;
    for (const VXChar* p = text; p != nullptr && *p != 0; ++p) {
        out.push_back(static_cast<char>(*p));
    }
    return out;
}
inline std::string Ascii(const VXString& s) {
    return Ascii(s.get());
}
inline std::string Ascii(const std::u16string& s) {
    return Ascii(Testing::T(s.c_str()));
}

// A native core made by CreateVXCore, disposed at scope end (stopped first when started).
class HostCore {
public:
    explicit HostCore(const std::u16string& id, bool broadcast = true)
        : HostCore(Params(id, broadcast)) {}
    explicit HostCore(const StartupParams& params) : m_core(CreateVXCore(params)) {}

    static StartupParams Params(const std::u16string& id, bool broadcast = true) {
        StartupParams params;
        params.deviceID = VXString(Testing::T(id.c_str()));
        params.deviceName = VXString(Testing::T(u"host device"));
        params.deviceType = DeviceType::Phone;
        params.enableBroadcastDiscovery = broadcast;
        return params;
    }
    ~HostCore() {
        try {
            m_core->Stop();
        } catch (const VXException&) {
        }
        m_core->Dispose();
    }
    HostCore(const HostCore&) = delete;
    HostCore& operator=(const HostCore&) = delete;
    IVXCore* operator->() const { return m_core; }
    IVXCore* get() const { return m_core; }

private:
    IVXCore* m_core;
};

// A native device listener that records each event as a line ("added A", "state A 2").
class NativeDeviceListener final : public IDeviceChangeListener, public LineLog {
public:
    void VX_STDCALL OnDeviceAdded(DeviceSpec spec) override { Record("added " + Ascii(spec.id)); }
    void VX_STDCALL OnDeviceRemoved(const VXString& id) override { Record("removed " + Ascii(id)); }
    void VX_STDCALL OnDeviceChanged(DeviceSpec spec) override {
        Record("changed " + Ascii(spec.id));
    }
    void VX_STDCALL OnConnectionStateChanged(const VXString& id, ConnectionState state) override {
        Record("state " + Ascii(id) + " " + std::to_string(static_cast<int>(state)));
    }
};

// The code of the VXException that `call` throws, or -1 when it throws none.
template <class Call>
int NativeCodeOf(Call&& call) {
    try {
        call();
    } catch (const VXException& e) {
        return static_cast<int>(e.GetCode());
    }
    return -1;
}

}  // namespace Vixora::RefCoreTesting

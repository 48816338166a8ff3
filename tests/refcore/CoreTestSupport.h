// Helpers of the reference core's tests: devices with fresh ids, and a listener that records.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/IVXDeviceChangeListener.h"
#include "core/VXCoreException.h"
#include "core/VXCoreFactory.h"
#include "core/VXCoreStartupParams.h"
#include "runtime/String.h"

#include "tests/refcore/LineLog.h"

namespace Vixora::RefCoreTesting {

// The devices of every test share the process's network, so each test names its own.
inline std::u16string FreshId(const char* label) {
    static std::atomic<int> counter{0};
    return std::u16string(
        vxrt::String::FromUtf8(std::string(label) + "-" + std::to_string(counter.fetch_add(1)))
            .View());
}

inline std::string Utf8(const std::u16string& s) {
    return vxrt::String(s).ToUtf8();
}

struct DeviceOptions {
    bool broadcast = true;
    std::u16string name = u"device";
};

inline vxrt::Ref<Core::VXCoreStartupParams> Params(const std::u16string& id,
                                                   DeviceOptions options = {}) {
    auto params = vxrt::New<Core::VXCoreStartupParams>();
    params->set_DeviceID(vxrt::String(id));
    params->set_DeviceName(vxrt::String(options.name));
    params->set_DeviceType(Core::VXDeviceSpec::DeviceType::Computer);
    params->set_EnableBroadcastDiscovery(options.broadcast);
    return params;
}

inline vxrt::Ref<Core::IVXCore> MakeCore(const std::u16string& id, DeviceOptions options = {}) {
    return Core::VXCoreFactory::CreateVXCore(Params(id, std::move(options)));
}

// The code of the VXCoreException that `call` throws, or nullopt when it throws none.
template <class Call>
std::optional<Core::ErrorCode> CodeOf(Call&& call) {
    try {
        call();
    } catch (const Core::VXCoreException& e) {
        return e.get_Code();
    }
    return std::nullopt;
}

// Records every device event as a line ("added A", "changed A primary", "removed A",
// "state A 4") with the thread it arrived on (LineLog).
class RecordingListener final : public Core::IVXDeviceChangeListener, public LineLog {
public:
    void OnDeviceAdded(vxrt::Ref<Core::VXDeviceSpec> spec) override {
        Record("added " + spec->get_ID().ToUtf8());
    }
    void OnDeviceRemoved(vxrt::String id) override { Record("removed " + id.ToUtf8()); }
    void OnDeviceChanged(vxrt::Ref<Core::VXDeviceSpec> spec) override {
        Record("changed " + spec->get_ID().ToUtf8() + (spec->get_IsPrimary() ? " primary" : ""));
    }
    void OnConnectionStateChanged(vxrt::String id, Core::ConnectionState state) override {
        Record("state " + id.ToUtf8() + " " + std::to_string(static_cast<int>(state)));
    }

    // Runs inside every delivery, after the event was recorded.
    std::function<void()> onEvent;

private:
    void Record(std::string line) {
        LineLog::Record(std::move(line));
        if (onEvent) {
            onEvent();
        }
    }
};

}  // namespace Vixora::RefCoreTesting

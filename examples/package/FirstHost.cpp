// The first program of a host: two devices in one process, one sees the other appear.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "api/VXCoreInterop.h"

using namespace Vixora;

namespace {

// Passes the char16_t text through as VXChar by a pointer cast; no character is converted.
const VXChar* Text(const char16_t* s) {
    return reinterpret_cast<const VXChar*>(s);
}

// Gives printable ASCII: each code unit below 0x80 is kept, any other becomes '?', and a null
// buffer gives an empty string, so "Café" prints as "Caf?".
std::string Narrow(const VXString& s) {
    std::string out;
    for (const VXChar* p = s.get(); p != nullptr && *p != 0; ++p) {
        out += *p < 0x80 ? static_cast<char>(*p) : '?';
    }
    return out;
}

// Hears device changes on the core's event thread; the host's own state behind a mutex.
class Watcher final : public IDeviceChangeListener {
public:
    // Runs on the core's event thread and stores the added device's name under the mutex, so a
    // later addition overwrites an earlier one, then wakes WaitForDevice.
    void VX_STDCALL OnDeviceAdded(DeviceSpec device) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen = Narrow(device.name);
        m_changed.notify_all();
    }
    // These events are ignored; only additions matter to this program.
    void VX_STDCALL OnDeviceRemoved(const VXString&) override {}
    void VX_STDCALL OnDeviceChanged(DeviceSpec) override {}
    void VX_STDCALL OnConnectionStateChanged(const VXString&, ConnectionState) override {}

    std::string WaitForDevice() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also covers a notify that came before the wait began. After five seconds
        // without a device, the name is still empty, and main counts that as a failure.
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return !m_seen.empty(); });
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_seen;
};

IVXCore* MakeDevice(const char16_t* id, const char16_t* name) {
    StartupParams params;
    params.deviceID = Text(id);
    params.deviceName = Text(name);
    params.deviceType = DeviceType::Computer;
    params.enableBroadcastDiscovery = true;
    return CreateVXCore(params);
}

}  // namespace

int main() {
    IVXCore* office = nullptr;
    IVXCore* laptop = nullptr;
    Watcher watcher;
    int rc = 1;
    try {
        office = MakeDevice(u"office", u"Office server");
        laptop = MakeDevice(u"laptop", u"Laptop");
        // The listener is registered before either device starts, so an addition reported as soon
        // as discovery runs reaches the watcher.
        laptop->AddChangeListener(&watcher);
        office->Start();
        laptop->Start();
        const std::string seen = watcher.WaitForDevice();
        std::printf("the laptop sees: %s\n", seen.c_str());
        // Exit code 0 only when the name is exactly the office's "Office server". A timeout, which
        // gives an empty name, or another device's name gives 1.
        rc = seen == "Office server" ? 0 : 1;
        // The listener is removed before the devices stop, so no callback reaches the watcher
        // after this point.
        laptop->RemoveChangeListener(&watcher);
        laptop->Stop();
        office->Stop();
    } catch (const VXException& e) {
        // A throw skips the remaining calls and leaves rc at 1. Devices created before it are
        // still disposed below.
        std::printf("failed: code %d, %s\n", static_cast<int>(e.GetCode()),
                    Narrow(e.GetDescription()).c_str());
    }
    // Disposal runs whether or not the try block finished; the null checks cover a MakeDevice that
    // threw.
    if (laptop != nullptr) {
        laptop->Dispose();
    }
    if (office != nullptr) {
        office->Dispose();
    }
    return rc;
}

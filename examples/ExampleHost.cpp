// A small native host: the public API's value types across the module boundary, failures as
// VXException, and the exported factories that reach the core.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "api/VXCoreInterop.h"
#include "examples/DemoPeers.h"

using namespace Vixora;

namespace {

// Counts failed expectations; main's exit code is 1 when it is above zero.
int g_faults = 0;

// Printable text of a native string (non-ASCII code units shown as '?').
std::string Show(const VXChar* text) {
    // A null pointer prints as (no text), while an empty string prints as two quotes, so the two
    // cases stay distinguishable.
    if (text == nullptr) {
        return "(no text)";
    }
    std::string out = "\"";
    for (const VXChar* p = text; *p != 0; ++p) {
        out += (*p < 0x80) ? static_cast<char>(*p) : '?';
    }
    return out + "\"";
}
std::string Show(const VXString& s) {
    return Show(s.get());
}

// No copy is made; string literals have static storage and outlive every use.
const VXChar* Text(const char16_t* s) {
    return reinterpret_cast<const VXChar*>(s);
}

// A failure is only counted, so the later sections still run and report.
void Expect(bool condition, const char* what) {
    std::printf("  %s %s\n", condition ? "ok  " : "FAIL", what);
    if (!condition) {
        ++g_faults;
    }
}

void ShowFailure(const VXException& e) {
    std::printf("  VXException code %d, description %s\n", static_cast<int>(e.GetCode()),
                Show(e.GetDescription()).c_str());
}

// A host object that an array of interface pointers owns: the array disposes it.
class Gadget final : public IDisposable {
public:
    // `disposed` points to a counter owned by the caller, which must outlive every gadget that
    // uses it.
    Gadget(int id, int* disposed) : m_id(id), m_disposed(disposed) {}
    void VX_STDCALL Dispose() override {
        std::printf("  gadget %d disposed\n", m_id);
        ++*m_disposed;
        // The destructor is private, so Dispose() is the only way to end a gadget. Gadgets must be
        // heap-allocated and not touched after this call.
        delete this;
    }

private:
    ~Gadget() = default;
    int m_id;
    int* m_disposed;
};

void Strings() {
    std::puts("Strings: buffers come from the library's allocator, whichever module frees them");
    VXString name(Text(u"Living-room screen"));
    VXString copy(name);
    // `none` holds a null pointer and `empty` a buffer holding only the terminator. Show therefore
    // prints (no text) for the first and "" for the second.
    VXString none;
    VXString empty(Text(u""));
    std::printf("  name %s, copy %s, none %s, empty %s\n", Show(name).c_str(), Show(copy).c_str(),
                Show(none).c_str(), Show(empty).c_str());
    Expect(copy.get() != name.get(), "a copy has its own buffer");
    Expect(none.get() == nullptr && empty.get() != nullptr, "no text differs from empty text");
    none = name;
    Expect(none.get() != nullptr && none.get()[0] == 'L', "assignment copies the text");
}

void Arrays() {
    std::puts("Arrays: copies share one container; the last copy releases it");
    // The container takes the new DeviceSpec[2], and every copy of `devices` shares it.
    VXArray<DeviceSpec> devices(new VXArrayPrimitiveContainer<DeviceSpec>(new DeviceSpec[2], 2));
    devices[0].name = Text(u"kitchen tablet");
    devices[0].type = DeviceType::Tablet;
    devices[1].name = Text(u"office server");
    devices[1].type = DeviceType::Server;
    VXArray<DeviceSpec> shared = devices;
    // Both handles share one container, so the loop prints status "online" for device 1. Device 0
    // was never given a status and prints (no text).
    shared[1].status = Text(u"online");
    for (int i = 0; i < devices.GetCount(); ++i) {
        std::printf("  device %d: %s, type %d, status %s\n", i, Show(devices[i].name).c_str(),
                    static_cast<int>(devices[i].type), Show(devices[i].status).c_str());
    }
    Expect(shared.GetCount() == 2 && devices[1].status.get() != nullptr,
           "a change through one copy is seen through the other");

    int disposed = 0;
    {
        VXArray<IDisposable*> gadgets(
            new VXArrayInterfaceContainer<IDisposable*>(new IDisposable*[3](), 3));
        for (int i = 0; i < 3; ++i) {
            gadgets[i] = new Gadget(i, &disposed);
        }
        VXArray<IDisposable*> other = gadgets;
        // Dropping `gadgets` leaves `other` as the only handle. At the closing brace it goes too,
        // and the container disposes each gadget once, bringing `disposed` to 3.
        gadgets = VXArray<IDisposable*>();
        Expect(disposed == 0, "elements live while a copy remains");
    }
    Expect(disposed == 3, "the last copy disposes each element once");
}

void Failures() {
    std::puts("Failures: VXException carries a code and a description");
    try {
        throw VXException(VXErrorCode::DeviceUnreachable,
                          Text(u"the office server does not answer"));
    } catch (const VXException& e) {
        ShowFailure(e);
        Expect(e.GetCode() == VXErrorCode::DeviceUnreachable, "the code arrives as thrown");
    }
}

void Properties() {
    std::puts("DAV property made by the core (CreateDAVCustomProperty)");
    // Starting from null lets the cleanup after the try dispose only a property that was actually
    // made, whether the try finished or threw.
    IDAVProperty* rating = nullptr;
    try {
        rating = CreateDAVCustomProperty(Text(u"rating"), Text(u"urn:example:photo"));
        rating->SetValue(VXString(Text(u"5")));
        std::printf("  name %s, namespace %s, value %s\n", Show(rating->GetName()).c_str(),
                    Show(rating->GetXmlNamespace()).c_str(), Show(rating->GetValue()).c_str());
        Expect(rating->GetValue().get() != nullptr, "the core keeps the value");
    } catch (const VXException& e) {
        ShowFailure(e);
        Expect(false, "the core makes the property");
    }
    if (rating != nullptr) {
        rating->Dispose();
    }
}

// Hears the devices that the core announces, on the core's thread.
class DeviceWatcher final : public IDeviceChangeListener {
public:
    // Printing happens outside the lock. Only the counter update and the notification are guarded,
    // so WaitForAdded sees a consistent count.
    void VX_STDCALL OnDeviceAdded(DeviceSpec deviceSpec) override {
        std::printf("  heard: device %s (%s) appeared with %d services\n",
                    Show(deviceSpec.id).c_str(), Show(deviceSpec.name).c_str(),
                    deviceSpec.services.GetCount());
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_added;
        m_changed.notify_all();
    }
    void VX_STDCALL OnDeviceRemoved(const VXString& deviceId) override {
        std::printf("  heard: device %s went away\n", Show(deviceId).c_str());
    }
    void VX_STDCALL OnDeviceChanged(DeviceSpec deviceSpec) override {
        std::printf("  heard: device %s changed\n", Show(deviceSpec.id).c_str());
    }
    void VX_STDCALL OnConnectionStateChanged(const VXString& deviceid,
                                             ConnectionState state) override {
        std::printf("  heard: device %s is now in state %d\n", Show(deviceid).c_str(),
                    static_cast<int>(state));
    }

    // The number of devices heard appearing, once it reaches `count` or after five seconds.
    int WaitForAdded(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers both spurious wakeups and a count reached before waiting. The
        // function returns m_added whether the count was reached or five seconds passed, and the
        // caller compares it.
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_added >= count; });
        return m_added;
    }

    int Added() {
        // Read under the lock because OnDeviceAdded writes the counter on the core's thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_added;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_added = 0;
};

void Core() {
    std::puts("Core object (CreateVXCore)");
    StartupParams params;
    params.deviceName = Text(u"example host");
    params.deviceID = Text(u"example-host");
    params.deviceType = DeviceType::Computer;
    params.enableBroadcastDiscovery = true;
    params.listeningPort = 4711;
    IVXCore* core = nullptr;
    // The watcher lives until the function returns, after core->Dispose(). The core therefore
    // never holds a pointer to a destroyed listener, even when a failure skips
    // RemoveChangeListener.
    DeviceWatcher watcher;
    try {
        core = CreateVXCore(params);
        std::printf("  made a core object for %s; Start answers %d\n",
                    Show(core->GetStartupParams().deviceName).c_str(), core->Start());
        VXArray<DeviceSpec> devices = core->GetDeviceList();
        for (int i = 0; i < devices.GetCount(); ++i) {
            const DeviceSpec& d = devices[i];
            std::printf("  device %s: %s, type %d, %d services, first at %s\n", Show(d.id).c_str(),
                        Show(d.name).c_str(), static_cast<int>(d.type), d.services.GetCount(),
                        d.services.GetCount() > 0 ? Show(d.services[0].url).c_str() : "-");
        }
        // The two devices expected are the demo peers that main starts before this section.
        Expect(devices.GetCount() == 2, "the core lists its devices");

        core->AddChangeListener(&watcher);
        // The new peer is announced by discovery; WaitForAdded blocks for up to five seconds until
        // the watcher has counted one device.
        StartDemoPeer(u"phone-3", u"hall phone");
        Expect(watcher.WaitForAdded(1) == 1, "a listener hears a new device");
        core->RemoveChangeListener(&watcher);
        StartDemoPeer(u"phone-4", u"garden phone");
        // The count is read at once without waiting; 1 means only phone-3 was counted.
        Expect(watcher.Added() == 1, "a removed listener hears nothing more");

        core->EnableP2PMode(true);
        Expect(core->IsP2PModeEnabled(), "peer-to-peer mode is on");

        // The notifier and the info client belong to the caller, so each is disposed inside its
        // own branch. A null answer simply skips that step.
        IVXNotifier* notifier = core->GetNotifier();
        if (notifier != nullptr) {
            notifier->SendEvent(VXString(Text(u"photo-added")), VXString(Text(u"/photos/42.jpg")));
            std::puts("  sent an event through the notifier");
            notifier->Dispose();
        }

        IInfoService* info = CreateInfoServiceClient(VXString(Text(u"server-1")), core);
        if (info != nullptr) {
            const bool reachable = info->Ping();
            DeviceSpec spec = info->GetDeviceSpecification();
            std::printf("  info service of %s: ping %s, name %s\n", Show(spec.id).c_str(),
                        reachable ? "answered" : "failed", Show(spec.name).c_str());
            info->Dispose();
        }
        // Stop runs only on the success path; after a failure the core is disposed without it.
        core->Stop();
    } catch (const VXException& e) {
        ShowFailure(e);
        Expect(false, "the core object works");
    }
    // Dispose runs on both paths; `core` stays null only when CreateVXCore itself threw.
    if (core != nullptr) {
        core->Dispose();
    }
}

}  // namespace

int main() {
    // Peers start first so the Core section finds them. StopDemoPeers ends them, along with those
    // started by StartDemoPeer, once every section has run.
    StartDemoPeers();
    Strings();
    Arrays();
    Failures();
    Properties();
    Core();
    StopDemoPeers();
    std::printf("%s\n", g_faults == 0 ? "example host: done" : "example host: FAILED");
    return g_faults == 0 ? 0 : 1;
}

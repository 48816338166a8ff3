// The demo network on the fake core (the Windows builds, which have no reference core yet): its
// factories scripted to answer like a running core.
#include "examples/DemoCore.h"

#include <memory>
#include <mutex>

#include "core/VXDeviceSpec.h"
#include "core/VXServiceSpec.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"
#include "runtime/String.h"
#include "tests/fakecore/FakeDAVProperty.h"
#include "tests/fakecore/FakeVXCore.h"
#include "tests/fakecore/FakeVXInfoService.h"
#include "tests/fakecore/FakeVXNotifier.h"
#include "tests/fakecore/Script.h"

namespace {

using namespace Vixora;

// g_lastCore is written by the createCore factory and read by DemoCoreAnnounceDevice, which
// callers may run on different threads.
std::mutex g_lock;                               // guards g_lastCore
// Holding the core weakly means this module never keeps it alive. Once its owner lets go, lock()
// yields an empty pointer and announcements stop.
std::weak_ptr<FakeCore::FakeVXCore> g_lastCore;  // the bridge owns the core

// A new spec is built on each call, so callers never share one. Every device gets the same two
// service entries, info first and file service second, whatever its type.
vxrt::Ref<Core::VXDeviceSpec> Device(const char16_t* id, const char16_t* name,
                                     Core::VXDeviceSpec::DeviceType type) {
    auto device = vxrt::New<Core::VXDeviceSpec>();
    device->set_ID(vxrt::String(id));
    device->set_Name(vxrt::String(name));
    device->set_Type(type);
    device->set_Status(vxrt::String(u"online"));
    device->set_OSVersion(vxrt::String(u"1.0"));
    auto info = vxrt::New<Core::VXServiceSpec>(vxrt::String(u"vx://info"),
                                               Core::VXServiceSpec::ServiceType::Info,
                                               vxrt::String(u"vxinfo/1"));
    auto files = vxrt::New<Core::VXServiceSpec>(vxrt::String(u"vx://files"),
                                                Core::VXServiceSpec::ServiceType::FileService,
                                                vxrt::String(u"dav/1"));
    device->set_Services({info, files});
    return device;
}

}  // namespace

void InstallDemoCore() {
    auto& script = FakeCore::Script::Get();
    // Each call makes a new core and replaces g_lastCore, so DemoCoreAnnounceDevice always reaches
    // the most recently created one.
    script.createCore = [](vxrt::Ref<Core::VXCoreStartupParams>) -> vxrt::Ref<Core::IVXCore> {
        auto core = vxrt::New<FakeCore::FakeVXCore>();
        core->startResult = 1;
        core->deviceList = {
            Device(u"tablet-7", u"kitchen tablet", Core::VXDeviceSpec::DeviceType::Tablet),
            Device(u"server-1", u"office server", Core::VXDeviceSpec::DeviceType::Server)};
        core->notifier = vxrt::New<FakeCore::FakeVXNotifier>();
        // The lock covers only the weak pointer; the core is fully set up before it becomes
        // visible to readers.
        std::lock_guard lock(g_lock);
        g_lastCore = core.Shared();
        return core;
    };
    script.createInfoServiceClient =
        [](vxrt::String deviceId, vxrt::Ref<Core::IVXCore>) -> vxrt::Ref<Core::IVXInfoService> {
        auto client = vxrt::New<FakeCore::FakeVXInfoService>();
        // The spec answers with the id that was asked for, but its name and type are those of the
        // office server for any id.
        client->deviceSpec =
            Device(deviceId.Data(), u"office server", Core::VXDeviceSpec::DeviceType::Server);
        return client;
    };
    // The fake property stores the name and namespace as given and keeps any value set on it
    // later.
    script.createCustomProperty = [](vxrt::String name,
                                     vxrt::String ns) -> vxrt::Ref<Core::IVXDAVProperty> {
        auto property = vxrt::New<FakeCore::FakeDAVProperty>();
        property->xmlName = name;
        property->xmlNamespace = ns;
        return property;
    };
}

void DemoCoreAnnounceDevice(const char16_t* deviceId, const char16_t* name) {
    // The strong reference is copied under the lock and the event is raised after it is released.
    // A listener that creates a core, and so takes g_lock in createCore, therefore cannot block on
    // this non-recursive mutex.
    vxrt::Ref<FakeCore::FakeVXCore> core;
    {
        std::lock_guard lock(g_lock);
        core = vxrt::Ref<FakeCore::FakeVXCore>(g_lastCore.lock());
    }
    // Before any core exists, or after the last one has ended, nothing is announced. Announced
    // devices are always typed Phone.
    if (core) {
        core->RaiseDeviceAdded(Device(deviceId, name, Core::VXDeviceSpec::DeviceType::Phone));
    }
}

void UninstallDemoCore() {}

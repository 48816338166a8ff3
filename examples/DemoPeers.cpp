// The demo network on the reference core: the other devices are cores of this process, made and
// started through the public API like the host's own.
#include <memory>
#include <mutex>
#include <vector>

#include "api/VXCoreInterop.h"
#include "examples/DemoPeers.h"

namespace {

using namespace Vixora;

std::mutex g_lock;              // guards g_peers
std::vector<IVXCore*> g_peers;  // started, owned here

const VXChar* Text(const char16_t* s) {
    return reinterpret_cast<const VXChar*>(s);
}

void StartPeerDevice(const char16_t* id, const char16_t* name, DeviceType type) {
    StartupParams params;
    params.deviceID = VXString(Text(id));
    params.deviceName = VXString(Text(name));
    params.deviceType = type;
    params.enableBroadcastDiscovery = true;
    IVXCore* peer = CreateVXCore(params);
    peer->Start();
    std::lock_guard lock(g_lock);
    g_peers.push_back(peer);
}

}  // namespace

void StartDemoPeers() {
    StartPeerDevice(u"tablet-7", u"kitchen tablet", DeviceType::Tablet);
    StartPeerDevice(u"server-1", u"office server", DeviceType::Server);
}

void StartDemoPeer(const char16_t* deviceId, const char16_t* name) {
    StartPeerDevice(deviceId, name, DeviceType::Phone);
}

void StopDemoPeers() {
    std::vector<IVXCore*> peers;
    {
        std::lock_guard lock(g_lock);
        peers.swap(g_peers);
    }
    for (IVXCore* peer : peers) {
        peer->Stop();
        peer->Dispose();
    }
}

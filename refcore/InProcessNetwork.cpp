// The in-process network: a directory of announcements and synchronous notifications.
#include "refcore/InProcessNetwork.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/VXCoreException.h"
#include "platform/HostName.h"

namespace Vixora::RefCore {

using Core::ErrorCode;
using Core::VXCoreException;

// A function-local static, built once on the first call and kept until the process ends; every
// caller gets the same network.
InProcessNetwork& InProcessNetwork::Instance() {
    static InProcessNetwork network;
    return network;
}

// The duplicate check and the append happen under one lock, so two devices joining with the same
// id cannot both get in. New members go to the end, which keeps m_members in join order.
void InProcessNetwork::Join(const DeviceRecord& record, std::weak_ptr<INetworkPeer> peer) {
    {
        std::lock_guard lock(m_Mutex);
        for (const auto& m : m_members) {
            if (m.record.id == record.id) {
                throw VXCoreException(
                    ErrorCode::AlreadyExists,
                    vxrt::String(u"A started device with this id is on the network already."));
            }
        }
        m_members.push_back(Member{record, std::move(peer)});
    }
    // Called after the lock is released because peers read the directory from OnDirectoryChanged,
    // and std::mutex is not recursive. The new member is notified too.
    NotifyMembers();
}

// Updates for an unknown id are dropped. Example: with stored revision 5, revision 4 is ignored,
// while revision 5 or 6 replaces the record and notifies every member.
void InProcessNetwork::Update(const DeviceRecord& record, std::uint64_t revision) {
    {
        std::lock_guard lock(m_Mutex);
        auto it = std::find_if(m_members.begin(), m_members.end(),
                               [&](const Member& m) { return m.record.id == record.id; });
        if (it == m_members.end() || revision < it->revision) {
            return;
        }
        it->record = record;
        it->revision = revision;
    }
    NotifyMembers();
}

// erase_if returns how many members were removed, so leaving with an id that is not joined does
// nothing and notifies nobody.
void InProcessNetwork::Leave(const std::u16string& deviceId) {
    {
        std::lock_guard lock(m_Mutex);
        auto removed =
            std::erase_if(m_members, [&](const Member& m) { return m.record.id == deviceId; });
        if (removed == 0) {
            return;
        }
    }
    NotifyMembers();
}

// Returns copies in join order, so callers can keep them after the lock is released.
std::vector<DeviceRecord> InProcessNetwork::Directory() {
    std::lock_guard lock(m_Mutex);
    std::vector<DeviceRecord> records;
    records.reserve(m_members.size());
    for (const auto& m : m_members) {
        records.push_back(m.record);
    }
    return records;
}

std::u16string InProcessNetwork::ServiceUrl(const std::u16string& deviceId,
                                            const std::u16string& path) {
    return u"inproc://" + deviceId + u"/" + path;
}

// Takes the first member with the id. lock() is null once the peer object is gone, even if its
// member entry is still listed. The returned handle keeps the peer alive while it is called
// without the lock.
std::shared_ptr<INetworkPeer> InProcessNetwork::PeerOf(const std::u16string& deviceId) {
    std::lock_guard lock(m_Mutex);
    for (const auto& m : m_members) {
        if (m.record.id == deviceId) {
            return m.peer.lock();
        }
    }
    return nullptr;
}

namespace {
[[noreturn]] void Unreachable() {
    throw VXCoreException(ErrorCode::DeviceUnreachable,
                          vxrt::String(u"The device is not on the network."));
}
// Works byte by byte, casting to unsigned char first because std::tolower on a negative char is
// undefined.
std::string Lower(std::string s) {
    for (auto& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}
}  // namespace

// This and the other senders that throw call the peer on the caller's thread, after PeerOf has
// released the lock.
void InProcessNetwork::SendEvent(const std::u16string& toId, const NotifierEvent& event) {
    auto peer = PeerOf(toId);
    if (!peer) {
        Unreachable();
    }
    peer->OnNotifierEvent(event);
}

DeviceRecord InProcessNetwork::Describe(const std::u16string& deviceId) {
    auto peer = PeerOf(deviceId);
    if (!peer) {
        Unreachable();
    }
    return peer->Describe();
}

// For example, "LocalHost" is lowered to "localhost" and matches. An empty platform host name
// never matches, so an empty argument is not taken for this machine.
bool InProcessNetwork::IsThisMachine(const std::u16string& hostname) {
    const std::string name = Lower(vxrt::String(hostname).ToUtf8());
    if (name == "localhost" || name == "127.0.0.1") {
        return true;
    }
    const std::string own = Platform::HostName();
    return !own.empty() && name == Lower(own);
}

std::u16string InProcessNetwork::Register(const std::u16string& hostname, std::int32_t port,
                                          const RegistrationRequest& request) {
    std::shared_ptr<INetworkPeer> registrar;
    std::u16string registrarId;
    // A port of zero or less, or a host that is not this machine, leaves registrar null and ends
    // in NotFound.
    if (port > 0 && IsThisMachine(hostname)) {
        std::lock_guard lock(m_Mutex);
        // The first joined registrar on that port answers.
        for (const auto& m : m_members) {
            // The search stops at the first member on the port, even if its peer has already gone.
            if (m.record.registrarPort == port) {
                registrar = m.peer.lock();
                registrarId = m.record.id;
                break;
            }
        }
    }
    if (!registrar) {
        throw VXCoreException(ErrorCode::NotFound,
                              vxrt::String(u"No master registrar answers at this address."));
    }
    // The lock's scope ended with the if block, so the registrar is called without it.
    const auto refusal = registrar->OnRegistrationRequest(request);
    // Unknown (0) means accepted. Any other code is thrown as the refusal's code.
    if (refusal != ErrorCode::Unknown) {
        throw VXCoreException(refusal, vxrt::String(u"The master registrar refused the device."));
    }
    return registrarId;
}

// Best effort: a registrar that has left is skipped silently. The same holds for EndRegistration,
// Unsubscribe and SendChange.
void InProcessNetwork::Deregister(const std::u16string& registrarId,
                                  const std::u16string& deviceId) {
    if (auto peer = PeerOf(registrarId)) {
        peer->OnDeregistered(deviceId);
    }
}

void InProcessNetwork::EndRegistration(const std::u16string& deviceId,
                                       const std::u16string& registrarId) {
    if (auto peer = PeerOf(deviceId)) {
        peer->OnRegistrationEnded(registrarId);
    }
}

DAVResponse InProcessNetwork::SendDAVRequest(const std::u16string& deviceId,
                                             const DAVRequest& request) {
    auto peer = PeerOf(deviceId);
    if (!peer) {
        Unreachable();
    }
    return peer->OnDAVRequest(request);
}

void InProcessNetwork::Subscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                                 const std::u16string& subscriberId) {
    auto peer = PeerOf(servingId);
    if (!peer) {
        Unreachable();
    }
    peer->OnSubscribe(serviceUrl, subscriberId);
}

void InProcessNetwork::Unsubscribe(const std::u16string& servingId,
                                   const std::u16string& serviceUrl,
                                   const std::u16string& subscriberId) {
    if (auto peer = PeerOf(servingId)) {
        peer->OnUnsubscribe(serviceUrl, subscriberId);
    }
}

void InProcessNetwork::SendChange(const std::u16string& subscriberId, const ChangeRecord& change) {
    if (auto peer = PeerOf(subscriberId)) {
        peer->OnChange(change);
    }
}

// Weak handles are copied under the lock and called without it. A peer may then Join, Update or
// Leave from OnDirectoryChanged, which starts its own notification pass. Peers that are gone are
// skipped.
void InProcessNetwork::NotifyMembers() {
    std::vector<std::weak_ptr<INetworkPeer>> peers;
    {
        std::lock_guard lock(m_Mutex);
        for (const auto& m : m_members) {
            peers.push_back(m.peer);
        }
    }
    for (const auto& weak : peers) {
        if (auto peer = weak.lock()) {
            peer->OnDirectoryChanged();
        }
    }
}

}  // namespace Vixora::RefCore

// The in-process network: a directory of announcements and synchronous notifications.
#include "refcore/InProcessNetwork.h"

#include <algorithm>

#include "core/VXCoreException.h"

namespace Vixora::RefCore {

using Core::ErrorCode;
using Core::VXCoreException;

InProcessNetwork& InProcessNetwork::Instance() {
    static InProcessNetwork network;
    return network;
}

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
    NotifyMembers();
}

void InProcessNetwork::Update(const DeviceRecord& record) {
    {
        std::lock_guard lock(m_Mutex);
        auto it = std::find_if(m_members.begin(), m_members.end(),
                               [&](const Member& m) { return m.record.id == record.id; });
        if (it == m_members.end()) {
            return;
        }
        it->record = record;
    }
    NotifyMembers();
}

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

// The network that joins the devices of one process.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "refcore/INetwork.h"

namespace Vixora::RefCore {

// One per process (Instance()). Announcements are copied in and out, so devices share nothing.
class InProcessNetwork final : public INetwork {
public:
    static InProcessNetwork& Instance();

    void Join(const DeviceRecord& record, std::weak_ptr<INetworkPeer> peer) override;
    void Update(const DeviceRecord& record) override;
    void Leave(const std::u16string& deviceId) override;
    std::vector<DeviceRecord> Directory() override;
    std::u16string ServiceUrl(const std::u16string& deviceId, const std::u16string& path) override;

private:
    struct Member {
        DeviceRecord record;
        std::weak_ptr<INetworkPeer> peer;
    };

    // Calls OnDirectoryChanged on every member; m_Mutex must not be held.
    void NotifyMembers();

    std::mutex m_Mutex;             // guards m_members; never held while a peer is called
    std::vector<Member> m_members;  // in the order they joined
};

}  // namespace Vixora::RefCore

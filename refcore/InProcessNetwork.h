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
    void Update(const DeviceRecord& record, std::uint64_t revision) override;
    void Leave(const std::u16string& deviceId) override;
    std::vector<DeviceRecord> Directory() override;
    void SendEvent(const std::u16string& toId, const NotifierEvent& event) override;
    DeviceRecord Describe(const std::u16string& deviceId) override;
    // Answers for "localhost", "127.0.0.1" and this machine's host name (any letter case).
    std::u16string Register(const std::u16string& hostname, std::int32_t port,
                            const RegistrationRequest& request) override;
    void Deregister(const std::u16string& registrarId, const std::u16string& deviceId) override;
    void EndRegistration(const std::u16string& deviceId,
                         const std::u16string& registrarId) override;
    DAVResponse SendDAVRequest(const std::u16string& deviceId, const DAVRequest& request) override;
    void Subscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                   const std::u16string& subscriberId) override;
    void Unsubscribe(const std::u16string& servingId, const std::u16string& serviceUrl,
                     const std::u16string& subscriberId) override;
    void SendChange(const std::u16string& subscriberId, const ChangeRecord& change) override;
    std::u16string ServiceUrl(const std::u16string& deviceId, const std::u16string& path) override;

    // The peer of a joined device, or null.
    std::shared_ptr<INetworkPeer> PeerOf(const std::u16string& deviceId);
    // Calls OnDirectoryChanged on every member, as a change of the directory does; for a
    // network that adds devices of its own to the directory. m_Mutex must not be held.
    void NotifyMembers();

private:
    struct Member {
        DeviceRecord record;
        std::weak_ptr<INetworkPeer> peer;
        std::uint64_t revision = 0;
    };

    static bool IsThisMachine(const std::u16string& hostname);

    std::mutex m_Mutex;             // guards m_members; never held while a peer is called
    std::vector<Member> m_members;  // in the order they joined
};

}  // namespace Vixora::RefCore

// The XML bodies of the device exchanges over HTTP: announcements, events, registrations, changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "refcore/DAVRecords.h"
#include "refcore/DeviceRecord.h"

namespace Vixora::RefCore {

// Writes and reads the plain values that cross between devices as small XML documents (UTF-8,
// no namespace), one root element each:
//
//   <device id name type status os primary broadcast p2p registrarPort [fingerprint]>
//     <service type url protocol/>...  <registrar id/>...
//   </device>
//   <event sender type payload/>
//   <registration device user/>          (the password never travels: Digest proves it)
//   <registered id/>                     (the registrar's answer)
//   <pair registrar device/>             (deregistration and ended registration)
//   <subscription service subscriber/>
//   <poll address port> <device/> </poll>   (a registered device asks its registrar's listing)
//   <listing interval> <listed address port> <device/> </listed>... </listing>
//   <changes dropped>
//     <change serving service reported> [<resource .../>] </change>...
//   </changes>
//   <resource folder [uri] [time]> [<properties><property type [name] [ns] [value]/>...
//     </properties>] [<children><resource/>...</children>] </resource>
//
// An optional text is an attribute that is present or absent; an absent element list is nullopt.
// Readers throw VXCoreException InvalidArgument (1) for a body that is not such a document.
// Stateless: safe on any thread.
class DeviceWire {
public:
    static std::string Device(const DeviceRecord& record);
    static DeviceRecord ParseDevice(const std::string& xml);

    // A registered device's poll of its registrar: its record, the address it is reached at and
    // its endpoint's port (record.httpPort).
    static std::string Poll(const ListedDevice& poller);
    static ListedDevice ParsePoll(const std::string& xml);

    // The registrar's answer: at most kMaxListed devices, an interval within the bounds below.
    static std::string ListingOf(const Listing& listing);
    static Listing ParseListing(const std::string& xml);
    static constexpr std::size_t kMaxListed = 256;
    static constexpr std::int64_t kMinListingIntervalMs = 100;
    static constexpr std::int64_t kMaxListingIntervalMs = 600'000;

    static std::string Event(const NotifierEvent& event);
    static NotifierEvent ParseEvent(const std::string& xml);

    // The device id and user name of a registration request.
    static std::string Registration(const RegistrationRequest& request);
    static RegistrationRequest ParseRegistration(const std::string& xml);

    static std::string Registered(const std::u16string& registrarId);
    static std::u16string ParseRegistered(const std::string& xml);

    // (registrar id, device id)
    static std::string Pair(const std::u16string& registrarId, const std::u16string& deviceId);
    static std::pair<std::u16string, std::u16string> ParsePair(const std::string& xml);

    // (service URL, subscriber id)
    static std::string Subscription(const std::u16string& serviceUrl,
                                    const std::u16string& subscriberId);
    static std::pair<std::u16string, std::u16string> ParseSubscription(const std::string& xml);

    struct Changes {
        std::vector<ChangeRecord> changes;
        std::size_t dropped = 0;
    };
    static std::string ChangeList(const Changes& changes);
    static Changes ParseChangeList(const std::string& xml);

    // The deepest element nesting a reader accepts (resource trees nest two levels each).
    static constexpr std::size_t kMaxDepth = 64;
};

}  // namespace Vixora::RefCore

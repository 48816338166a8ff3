// What devices tell each other: plain values, copied wherever they go.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Vixora::RefCore {

// One service that a device offers: its kind (the core's ServiceType number), where it is
// reached and by which protocol.
struct ServiceRecord {
    std::int32_t type = 0;
    std::u16string url;
    std::u16string protocol;

    friend bool operator==(const ServiceRecord&, const ServiceRecord&) = default;
};

// A device's announcement. Every copy is independent: the network and every device that sees it
// hold their own, so no device ever holds another device's objects.
struct DeviceRecord {
    std::u16string id;
    std::u16string name;
    std::int32_t type = 0;  // the core's DeviceType number
    std::u16string status;
    std::u16string osVersion;
    bool isPrimary = false;  // the device is in the master role
    std::vector<ServiceRecord> services;
    // How the device meets others: broadcast discovery, peer-to-peer mode, and the ids of the
    // master registrars that it is registered with.
    bool broadcastDiscovery = false;
    bool peerToPeer = false;
    std::vector<std::u16string> registrarIds;
    // The listening port on which the device runs a master registrar (master role with an open
    // listening port), or 0 when it runs none.
    std::int32_t registrarPort = 0;
    // The port of the device's HTTP endpoint, or 0 when it has none.
    std::int32_t httpPort = 0;
    // The SHA-256 fingerprint (lowercase hex) of the certificate that the device's endpoint
    // serves over TLS, or empty when it serves none.
    std::string fingerprint;

    friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;

    // Whether this device sees `other`: never itself; otherwise when both use broadcast
    // discovery, or both are in peer-to-peer mode, or both are registered with one registrar, or
    // one is a registrar that the other is registered with.
    bool Sees(const DeviceRecord& other) const {
        if (other.id == id) {
            return false;
        }
        if ((broadcastDiscovery && other.broadcastDiscovery) || (peerToPeer && other.peerToPeer)) {
            return true;
        }
        auto registeredWith = [](const DeviceRecord& d, const std::u16string& registrar) {
            return std::find(d.registrarIds.begin(), d.registrarIds.end(), registrar) !=
                   d.registrarIds.end();
        };
        for (const auto& registrar : registrarIds) {
            if (registrar == other.id || registeredWith(other, registrar)) {
                return true;
            }
        }
        return registeredWith(other, id);
    }
};

// A notifier event as it travels from the sending device to one receiver.
struct NotifierEvent {
    std::u16string senderId;
    std::u16string type;
    std::u16string payload;

    friend bool operator==(const NotifierEvent&, const NotifierEvent&) = default;
};

// A device as a master registrar lists it to the devices registered with it: its announcement
// (record.httpPort is its endpoint's port, 0 when it has none) and the address at which its
// endpoint is reached, empty for the registrar's own address.
struct ListedDevice {
    DeviceRecord record;
    std::string address;

    friend bool operator==(const ListedDevice&, const ListedDevice&) = default;
};

// A registrar's answer to a registered device that polls it: the registrar's own record first,
// then the other devices registered with it, and how often the device polls again.
struct Listing {
    std::vector<ListedDevice> devices;
    std::int64_t intervalMs = 5000;

    friend bool operator==(const Listing&, const Listing&) = default;
};

// A device's request to be registered with a master registrar.
struct RegistrationRequest {
    std::u16string deviceId;
    std::u16string userName;
    std::u16string password;
};

}  // namespace Vixora::RefCore

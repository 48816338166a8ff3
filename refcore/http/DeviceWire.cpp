// The XML bodies of the device exchanges over HTTP, written and read with pugixml.
#include "refcore/http/DeviceWire.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>

#include <pugixml.hpp>

#include "core/VXCoreException.h"
#include "runtime/String.h"

namespace Vixora::RefCore {

namespace {

std::string Utf8(const std::u16string& s) {
    return vxrt::String(s).ToUtf8();
}

std::u16string Utf16(const char* s) {
    return std::u16string(vxrt::String::FromUtf8(s).View());
}

// Every parse failure in this file becomes an InvalidArgument core exception, which DeviceRoutes
// answers with the table's status for that code.
[[noreturn]] void Malformed(const std::string& what) {
    throw Core::VXCoreException(Core::ErrorCode::InvalidArgument,
                                vxrt::String::FromUtf8("The body is not " + what + "."));
}

// Raw format with no declaration gives one compact UTF-8 line with no indentation or XML header.
std::string Save(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

// The root element `name` of `xml`; Malformed otherwise.
pugi::xml_node Root(pugi::xml_document& doc, const std::string& xml, const char* name) {
    // A parse failure and a wrong root name give the same message. For example, an <event> body
    // passed where "pair" is expected reads "The body is not a <pair> document."
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
        Malformed(std::string("a <") + name + "> document");
    }
    auto root = doc.document_element();
    if (std::string(root.name()) != name) {
        Malformed(std::string("a <") + name + "> document");
    }
    return root;
}

// The attribute is always appended, even with an empty value, so the reading side finds it
// present.
void Set(pugi::xml_node node, const char* name, const std::u16string& value) {
    node.append_attribute(name).set_value(Utf8(value).c_str());
}

void SetOptional(pugi::xml_node node, const char* name, const std::optional<std::u16string>& v) {
    if (v) {
        Set(node, name, *v);
    }
}

// An absent attribute reads as an empty string, since pugixml gives "" for a missing attribute.
// OptionalText is the one that tells absent from empty.
std::u16string Text(pugi::xml_node node, const char* name) {
    return Utf16(node.attribute(name).value());
}

std::optional<std::u16string> OptionalText(pugi::xml_node node, const char* name) {
    auto a = node.attribute(name);
    if (!a) {
        return std::nullopt;
    }
    return Utf16(a.value());
}

template <class Int>
Int Number(pugi::xml_node node, const char* name) {
    // An absent or empty attribute reads as 0. Otherwise the whole text must parse as Int: "12"
    // passes, while "12a", out-of-range values and "-1" for an unsigned Int are Malformed.
    const std::string text = node.attribute(name).value();
    Int n = 0;
    if (!text.empty()) {
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size()) {
            Malformed(std::string("a number in ") + name);
        }
    }
    return n;
}

// A device's certificate fingerprint: hex digits and colons, as in a discovery announcement, at
// most 255 of them; empty when the attribute is absent.
std::string Fingerprint(pugi::xml_node node) {
    // An absent attribute reads as "", which passes the empty all_of check. WriteDevice omits an
    // empty fingerprint, so the two sides agree.
    std::string text = node.attribute("fingerprint").value();
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
               c == ':';
    });
    if (!plain || text.size() > 255) {
        Malformed("a fingerprint");
    }
    return text;
}

// The properties and children elements are written only when their optional is set. This lets
// ReadResource tell an absent list from an empty one.
void WriteResource(pugi::xml_node parent, const ResourceRecord& r) {
    auto node = parent.append_child("resource");
    node.append_attribute("folder").set_value(r.isFolder);
    SetOptional(node, "uri", r.uri);
    SetOptional(node, "time", r.utcResponseTime);
    if (r.properties) {
        auto list = node.append_child("properties");
        for (const auto& p : *r.properties) {
            auto e = list.append_child("property");
            e.append_attribute("type").set_value(p.type);
            SetOptional(e, "name", p.name);
            SetOptional(e, "ns", p.xmlNamespace);
            SetOptional(e, "value", p.value);
        }
    }
    if (r.children) {
        auto list = node.append_child("children");
        for (const auto& c : *r.children) {
            WriteResource(list, c);
        }
    }
}

ResourceRecord ReadResource(pugi::xml_node node, std::size_t depth) {
    // ParseChangeList starts at depth 0 and each children level adds 1. A tree deeper than
    // kMaxDepth fails the whole body instead of recursing without bound.
    if (depth > DeviceWire::kMaxDepth) {
        Malformed("a resource tree of bounded depth");
    }
    ResourceRecord r;
    // as_bool reads an absent attribute as false.
    r.isFolder = node.attribute("folder").as_bool();
    r.uri = OptionalText(node, "uri");
    r.utcResponseTime = OptionalText(node, "time");
    if (auto list = node.child("properties")) {
        r.properties.emplace();
        for (auto e : list.children("property")) {
            r.properties->push_back(PropertyRecord{Number<std::int32_t>(e, "type"),
                                                   OptionalText(e, "name"), OptionalText(e, "ns"),
                                                   OptionalText(e, "value")});
        }
    }
    if (auto list = node.child("children")) {
        r.children.emplace();
        for (auto c : list.children("resource")) {
            r.children->push_back(ReadResource(c, depth + 1));
        }
    }
    return r;
}

// A document whose root has two text attributes.
std::string Two(const char* root, const char* a, const std::u16string& va, const char* b,
                const std::u16string& vb) {
    pugi::xml_document doc;
    auto node = doc.append_child(root);
    Set(node, a, va);
    Set(node, b, vb);
    return Save(doc);
}

// Absent attributes come back as empty strings, not errors.
std::pair<std::u16string, std::u16string> ParseTwo(const std::string& xml, const char* root,
                                                   const char* a, const char* b) {
    pugi::xml_document doc;
    auto node = Root(doc, xml, root);
    return {Text(node, a), Text(node, b)};
}

// httpPort is not written here; Poll and ListingOf put it as port on the enclosing element, where
// ReadListed reads it back.
void WriteDevice(pugi::xml_node parent, const DeviceRecord& record) {
    auto node = parent.append_child("device");
    Set(node, "id", record.id);
    Set(node, "name", record.name);
    node.append_attribute("type").set_value(record.type);
    Set(node, "status", record.status);
    Set(node, "os", record.osVersion);
    node.append_attribute("primary").set_value(record.isPrimary);
    node.append_attribute("broadcast").set_value(record.broadcastDiscovery);
    node.append_attribute("p2p").set_value(record.peerToPeer);
    node.append_attribute("registrarPort").set_value(record.registrarPort);
    if (!record.fingerprint.empty()) {
        node.append_attribute("fingerprint").set_value(record.fingerprint.c_str());
    }
    for (const auto& s : record.services) {
        auto e = node.append_child("service");
        e.append_attribute("type").set_value(s.type);
        Set(e, "url", s.url);
        Set(e, "protocol", s.protocol);
    }
    for (const auto& id : record.registrarIds) {
        Set(node.append_child("registrar"), "id", id);
    }
}

DeviceRecord ReadDevice(pugi::xml_node node) {
    // ReadListed passes node.child("device"), which is a null node with an empty name when the
    // child is missing, so a missing device also ends here.
    if (std::string(node.name()) != "device") {
        Malformed("a <device> element");
    }
    DeviceRecord r;
    r.id = Text(node, "id");
    r.name = Text(node, "name");
    r.type = Number<std::int32_t>(node, "type");
    r.status = Text(node, "status");
    r.osVersion = Text(node, "os");
    r.isPrimary = node.attribute("primary").as_bool();
    r.broadcastDiscovery = node.attribute("broadcast").as_bool();
    r.peerToPeer = node.attribute("p2p").as_bool();
    r.registrarPort = Number<std::int32_t>(node, "registrarPort");
    r.fingerprint = Fingerprint(node);
    for (auto e : node.children("service")) {
        r.services.push_back(
            ServiceRecord{Number<std::int32_t>(e, "type"), Text(e, "url"), Text(e, "protocol")});
    }
    for (auto e : node.children("registrar")) {
        r.registrarIds.push_back(Text(e, "id"));
    }
    return r;
}

// An address as it goes into a URL's host: an IPv4 or IPv6 address or a host name, nothing that
// could end the host or add to the URL.
std::string Address(pugi::xml_node node) {
    // Only letters, digits and ".:-_" are allowed, so no '/', '@', '?', '#', brackets or spaces
    // can reach a URL's host. An empty value passes.
    std::string text = node.attribute("address").value();
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '.' || c == ':' || c == '-' || c == '_';
    });
    if (!plain || text.size() > 255) {
        Malformed("an address");
    }
    return text;
}

// An element with an address, a port and the <device> it names (a poll, or one listed device).
ListedDevice ReadListed(pugi::xml_node node) {
    ListedDevice listed;
    listed.address = Address(node);
    listed.record = ReadDevice(node.child("device"));
    const auto port = Number<std::int32_t>(node, "port");
    // An absent port reads as 0 and passes; "70000" or "-1" fails.
    if (port < 0 || port > 65535) {
        Malformed("a port");
    }
    listed.record.httpPort = port;
    return listed;
}

}  // namespace

std::string DeviceWire::Device(const DeviceRecord& record) {
    pugi::xml_document doc;
    WriteDevice(doc, record);
    return Save(doc);
}

DeviceRecord DeviceWire::ParseDevice(const std::string& xml) {
    pugi::xml_document doc;
    return ReadDevice(Root(doc, xml, "device"));
}

std::string DeviceWire::Poll(const ListedDevice& poller) {
    pugi::xml_document doc;
    auto node = doc.append_child("poll");
    node.append_attribute("address").set_value(poller.address.c_str());
    node.append_attribute("port").set_value(poller.record.httpPort);
    WriteDevice(node, poller.record);
    return Save(doc);
}

ListedDevice DeviceWire::ParsePoll(const std::string& xml) {
    pugi::xml_document doc;
    return ReadListed(Root(doc, xml, "poll"));
}

std::string DeviceWire::ListingOf(const Listing& listing) {
    pugi::xml_document doc;
    auto node = doc.append_child("listing");
    // Cast to long long to pick pugixml's 64-bit set_value overload.
    node.append_attribute("interval").set_value(static_cast<long long>(listing.intervalMs));
    for (const auto& listed : listing.devices) {
        auto e = node.append_child("listed");
        e.append_attribute("address").set_value(listed.address.c_str());
        e.append_attribute("port").set_value(listed.record.httpPort);
        WriteDevice(e, listed.record);
    }
    return Save(doc);
}

Listing DeviceWire::ParseListing(const std::string& xml) {
    pugi::xml_document doc;
    auto node = Root(doc, xml, "listing");
    Listing listing;
    listing.intervalMs = Number<std::int64_t>(node, "interval");
    // A listing interval outside the header's bounds fails the whole body.
    if (listing.intervalMs < kMinListingIntervalMs || listing.intervalMs > kMaxListingIntervalMs) {
        Malformed("a listing with an interval in range");
    }
    for (auto e : node.children("listed")) {
        // Checked before each push: exactly kMaxListed devices pass, and one more <listed> fails.
        if (listing.devices.size() == kMaxListed) {
            Malformed("a listing of at most " + std::to_string(kMaxListed) + " devices");
        }
        listing.devices.push_back(ReadListed(e));
    }
    return listing;
}

std::string DeviceWire::Event(const NotifierEvent& event) {
    pugi::xml_document doc;
    auto node = doc.append_child("event");
    Set(node, "sender", event.senderId);
    Set(node, "type", event.type);
    Set(node, "payload", event.payload);
    return Save(doc);
}

NotifierEvent DeviceWire::ParseEvent(const std::string& xml) {
    pugi::xml_document doc;
    auto node = Root(doc, xml, "event");
    return NotifierEvent{Text(node, "sender"), Text(node, "type"), Text(node, "payload")};
}

std::string DeviceWire::Registration(const RegistrationRequest& request) {
    // The password is never written; ParseRegistration leaves it empty and the registrar fills it
    // from the proven account.
    return Two("registration", "device", request.deviceId, "user", request.userName);
}

RegistrationRequest DeviceWire::ParseRegistration(const std::string& xml) {
    auto [device, user] = ParseTwo(xml, "registration", "device", "user");
    return RegistrationRequest{device, user, {}};
}

std::string DeviceWire::Registered(const std::u16string& registrarId) {
    pugi::xml_document doc;
    Set(doc.append_child("registered"), "id", registrarId);
    return Save(doc);
}

std::u16string DeviceWire::ParseRegistered(const std::string& xml) {
    pugi::xml_document doc;
    return Text(Root(doc, xml, "registered"), "id");
}

std::string DeviceWire::Pair(const std::u16string& registrarId, const std::u16string& deviceId) {
    return Two("pair", "registrar", registrarId, "device", deviceId);
}

std::pair<std::u16string, std::u16string> DeviceWire::ParsePair(const std::string& xml) {
    return ParseTwo(xml, "pair", "registrar", "device");
}

std::string DeviceWire::Subscription(const std::u16string& serviceUrl,
                                     const std::u16string& subscriberId) {
    return Two("subscription", "service", serviceUrl, "subscriber", subscriberId);
}

std::pair<std::u16string, std::u16string> DeviceWire::ParseSubscription(const std::string& xml) {
    return ParseTwo(xml, "subscription", "service", "subscriber");
}

std::string DeviceWire::ChangeList(const Changes& changes) {
    pugi::xml_document doc;
    auto node = doc.append_child("changes");
    // Cast to unsigned long long to match a pugixml set_value overload for the size.
    node.append_attribute("dropped").set_value(static_cast<unsigned long long>(changes.dropped));
    for (const auto& c : changes.changes) {
        auto e = node.append_child("change");
        Set(e, "serving", c.servingDeviceId);
        Set(e, "service", c.serviceUrl);
        Set(e, "reported", c.reportedDeviceId);
        if (c.resource) {
            WriteResource(e, *c.resource);
        }
    }
    return Save(doc);
}

DeviceWire::Changes DeviceWire::ParseChangeList(const std::string& xml) {
    pugi::xml_document doc;
    auto node = Root(doc, xml, "changes");
    Changes out;
    out.dropped = Number<std::size_t>(node, "dropped");
    for (auto e : node.children("change")) {
        // Only the first <resource> child is read, and resource stays nullopt when there is none.
        ChangeRecord c{Text(e, "serving"), Text(e, "service"), Text(e, "reported"), std::nullopt};
        if (auto r = e.child("resource")) {
            c.resource = ReadResource(r, 0);
        }
        out.changes.push_back(std::move(c));
    }
    return out;
}

}  // namespace Vixora::RefCore

// The bodies of the device exchanges: what is written is read back the same, nulls included.
#include <gtest/gtest.h>

#include "core/VXCoreException.h"
#include "refcore/http/DeviceWire.h"

namespace Vixora::RefCore {
namespace {

bool Same(const ResourceRecord& a, const ResourceRecord& b);

// Two property lists match only if both are null, or both hold the same number of entries with
// equal type, name, namespace and value. A null list and an empty list differ, which the
// change-list test relies on.
bool SameProperties(const std::optional<std::vector<PropertyRecord>>& a,
                    const std::optional<std::vector<PropertyRecord>>& b) {
    // Sizes are checked first so that indexing into b inside the loop stays in range.
    if (a.has_value() != b.has_value() || (a && a->size() != b->size())) {
        return false;
    }
    for (std::size_t i = 0; a && i < a->size(); ++i) {
        const auto &x = (*a)[i], &y = (*b)[i];
        if (x.type != y.type || x.name != y.name || x.xmlNamespace != y.xmlNamespace ||
            x.value != y.value) {
            return false;
        }
    }
    return true;
}

// Compares two resources field by field and recurses into their children, so whole trees must
// match, including null versus empty children at every level.
bool Same(const ResourceRecord& a, const ResourceRecord& b) {
    if (a.isFolder != b.isFolder || a.uri != b.uri || a.utcResponseTime != b.utcResponseTime ||
        !SameProperties(a.properties, b.properties) ||
        a.children.has_value() != b.children.has_value() ||
        (a.children && a.children->size() != b.children->size())) {
        return false;
    }
    for (std::size_t i = 0; a.children && i < a.children->size(); ++i) {
        if (!Same((*a.children)[i], (*b.children)[i])) {
            return false;
        }
    }
    return true;
}

// The id holds non-ASCII characters, the name holds XML-special characters, and one service has an
// empty URL and protocol, so the round trip covers escaping and empty strings across the whole
// record.
TEST(DeviceWire, ADeviceRecordCrossesWhole) {
    DeviceRecord r;
    r.id = u"dev-\u00e9\u4e2d";
    r.name = u"a <name> & \"quotes\"";
    r.type = 3;
    r.status = u"online";
    r.osVersion = u"vxrt";
    r.isPrimary = true;
    r.services = {{1, u"http://127.0.0.1:5/services/dav/0/", u"webdav"}, {4, u"", u""}};
    r.broadcastDiscovery = true;
    r.peerToPeer = false;
    r.registrarIds = {u"r1", u"r2"};
    r.registrarPort = 4711;
    r.fingerprint = std::string(64, 'a');
    EXPECT_EQ(DeviceWire::ParseDevice(DeviceWire::Device(r)), r);
}

TEST(DeviceWire, AChangeListKeepsNullsEmptiesAndNesting) {
    ResourceRecord leaf;
    leaf.uri = u"/a/b.txt";
    // One property has a null namespace, the other a null name and an empty value. Each null must
    // come back as null and each empty string as empty.
    leaf.properties = std::vector<PropertyRecord>{{7, u"len", std::nullopt, u"12"},
                                                  {0, std::nullopt, u"urn:x", u""}};
    ResourceRecord folder;
    folder.isFolder = true;
    folder.uri = u"";                                   // empty, not null
    folder.properties = std::vector<PropertyRecord>{};  // empty list, not null
    // The children include a default ResourceRecord, so a nested resource with every optional
    // field unset must also cross.
    folder.children = std::vector<ResourceRecord>{leaf, ResourceRecord{}};
    DeviceWire::Changes changes;
    changes.dropped = 3;
    changes.changes = {{u"serving", u"http://h:1/services/dav/0/", u"reported", folder},
                       {u"serving", u"u", u"", std::nullopt}};
    const auto back = DeviceWire::ParseChangeList(DeviceWire::ChangeList(changes));
    EXPECT_EQ(back.dropped, 3u);
    ASSERT_EQ(back.changes.size(), 2u);
    EXPECT_EQ(back.changes[0].serviceUrl, u"http://h:1/services/dav/0/");
    EXPECT_EQ(back.changes[0].reportedDeviceId, u"reported");
    ASSERT_TRUE(back.changes[0].resource);
    EXPECT_TRUE(Same(*back.changes[0].resource, folder));
    EXPECT_FALSE(back.changes[1].resource);
}

TEST(DeviceWire, APollAndAListingCrossWithAddressesAndPorts) {
    DeviceRecord self;
    self.id = u"far";
    self.registrarIds = {u"reg"};
    self.httpPort = 8080;
    const ListedDevice poll{self, "10.0.0.7"};
    EXPECT_EQ(DeviceWire::ParsePoll(DeviceWire::Poll(poll)), poll);

    DeviceRecord registrar;
    registrar.id = u"reg";
    registrar.registrarPort = 9000;
    registrar.httpPort = 9000;
    registrar.services = {{1, u"http://127.0.0.1:9000/services/dav/0/", u"webdav"}};
    Listing listing;
    listing.intervalMs = 300;
    // One listed device has an empty address and one has an IPv6 link-local address. Both must
    // round-trip together with the interval.
    listing.devices = {{registrar, ""}, {self, "fe80::1"}};
    EXPECT_EQ(DeviceWire::ParseListing(DeviceWire::ListingOf(listing)), listing);
}

// Addresses go into URLs and listings are bounded: anything else is refused.
TEST(DeviceWire, AListingOrPollOutOfBoundsIsRefused) {
    const std::string device = "<device id='d'/>";
    std::string tooMany = "<listing interval='300'>";
    // The loop runs from 0 through kMaxListed inclusive, so tooMany holds exactly one entry more
    // than the bound allows.
    for (std::size_t i = 0; i <= DeviceWire::kMaxListed; ++i) {
        tooMany += "<listed address='' port='0'>" + device + "</listed>";
    }
    tooMany += "</listing>";
    // The bodies cover an address with '/', an address with '@', port 70000 (above 65535), a poll
    // holding no device, intervals of 99 and 600001 (where 300 passes in the test above), and the
    // overfull listing.
    for (const std::string& body :
         {"<poll address='h/x' port='1'>" + device + "</poll>",
          "<poll address='a@b' port='1'>" + device + "</poll>",
          "<poll address='h' port='70000'>" + device + "</poll>",
          std::string("<poll address='h' port='1'/>"),
          "<listing interval='99'>" + std::string("</listing>"),
          "<listing interval='600001'>" + std::string("</listing>"), tooMany}) {
        try {
            if (body.starts_with("<poll")) {
                DeviceWire::ParsePoll(body);
            } else {
                DeviceWire::ParseListing(body);
            }
            // Reached only when parsing did not throw. The body is cut to 80 characters because
            // tooMany is long.
            ADD_FAILURE() << body.substr(0, 80);
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(e.get_Code(), Core::ErrorCode::InvalidArgument) << body.substr(0, 80);
        }
    }
}

TEST(DeviceWire, AnythingElseIsRefusedAsAnInvalidArgument) {
    // The bodies cover empty input, an unterminated tag, a device element offered as an event, a
    // non-numeric dropped count, and a fingerprint containing ';'.
    for (const std::string body : {"", "<event", "<device id='x'/>", "<changes dropped='x'/>",
                                   "<device id='x' fingerprint='ab;cd'/>"}) {
        try {
            // Dispatch is by substring: "changes" goes to ParseChangeList, "fingerprint" to
            // ParseDevice, and everything else, including the plain device element, to ParseEvent.
            if (body.find("changes") != std::string::npos) {
                DeviceWire::ParseChangeList(body);
            } else if (body.find("fingerprint") != std::string::npos) {
                DeviceWire::ParseDevice(body);
            } else {
                DeviceWire::ParseEvent(body);
            }
            ADD_FAILURE() << body;
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(e.get_Code(), Core::ErrorCode::InvalidArgument) << body;
        }
    }
}

}  // namespace
}  // namespace Vixora::RefCore

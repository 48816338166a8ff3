// Shared by the discovery tests: sample messages and a free UDP port.
#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "refcore/discovery/DiscoveryMessage.h"

namespace Vixora::RefCore::Testing {

// A message with every field set to something other than its default.
inline DiscoveryMessage SampleMessage(std::u16string id = u"device-\u00e9\u4e2d") {
    DiscoveryMessage m;
    m.kind = DiscoveryMessage::Kind::Answer;
    m.instance = 0x0123456789abcdefULL;
    m.sequence = 0xfffffffeU;
    m.httpPort = 8443;
    m.intervalMs = 1234;
    m.fingerprint = "ab:CD:09";
    m.device.id = std::move(id);
    m.device.name = u"Kitchen \U0001F373";
    m.device.type = -7;
    m.device.status = u"ready";
    m.device.osVersion = u"10.2";
    m.device.isPrimary = true;
    m.device.peerToPeer = true;
    m.device.services = {{3, u"http://h/a", u"webdav"}, {-1, u"", u"x"}};
    m.device.registrarIds = {u"r1", u""};
    m.device.registrarPort = 65536;
    return m;
}

// A UDP port that was free a moment ago.
inline std::uint16_t FreeUdpPort() {
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket(
        io, boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    return socket.local_endpoint().port();
}

}  // namespace Vixora::RefCore::Testing

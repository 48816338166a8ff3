// The discovery datagram: every field survives a round trip, and bad bytes never decode.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/VXCoreException.h"
#include "refcore/discovery/DiscoveryCodec.h"
#include "tests/discovery/DiscoveryTestSupport.h"

namespace Vixora::RefCore {
namespace {

using Testing::SampleMessage;

// Each of the three kinds is tried twice: with a sample that sets every field to a non-default
// value, and with a message that sets only the id and leaves every other field at its default.
TEST(DiscoveryCodecTest, EveryFieldSurvivesARoundTrip) {
    DiscoveryMessage minimal;
    minimal.device.id = u"d";
    for (auto kind : {DiscoveryMessage::Kind::Hello, DiscoveryMessage::Kind::Answer,
                      DiscoveryMessage::Kind::Bye}) {
        // The loop variable is a copy, so changing its kind leaves the sample and `minimal` as
        // they were for the next kind.
        for (DiscoveryMessage message : {SampleMessage(), minimal}) {
            message.kind = kind;
            const auto decoded = DiscoveryCodec::Decode(DiscoveryCodec::Encode(message));
            // Asserting first stops this case on a failed decode, so the next line never
            // dereferences an empty optional.
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, message);
        }
    }
}

// The largest announcement that fits is accepted both ways; one code unit more is refused.
TEST(DiscoveryCodecTest, SizeLimitIsExact) {
    DiscoveryMessage message = SampleMessage();
    const std::size_t base = DiscoveryCodec::Encode(message).size();
    // The halving assumes that each added UTF-16 unit costs two bytes. For example, with a gap of
    // 901 bytes, 450 units add 900 bytes and leave one spare, which is why the next check allows a
    // difference of up to one.
    message.device.status.append((DiscoveryCodec::kMaxBytes - base) / 2, u's');
    const std::string fits = DiscoveryCodec::Encode(message);
    EXPECT_LE(DiscoveryCodec::kMaxBytes - fits.size(), 1u);
    EXPECT_EQ(DiscoveryCodec::Decode(fits), message);
    // One more unit adds two bytes to a gap of at most one, so the encoding now goes past
    // kMaxBytes by one or two bytes.
    message.device.status.push_back(u's');
    // A try block is used rather than EXPECT_THROW so that the error code can be checked as well
    // as the throw.
    try {
        DiscoveryCodec::Encode(message);
        FAIL() << "an oversized announcement encoded";
    } catch (const Core::VXCoreException& e) {
        EXPECT_EQ(e.get_Code(), Core::ErrorCode::InvalidArgument);
    }
}

// Each case spoils a single field of an otherwise valid sample, so a throw can only come from that
// field; the case name is printed with the failure.
TEST(DiscoveryCodecTest, EncodeRefusesWhatDecodeWouldReject) {
    const std::pair<const char*, std::function<void(DiscoveryMessage&)>> cases[] = {
        {"empty id", [](DiscoveryMessage& m) { m.device.id.clear(); }},
        {"interval 0", [](DiscoveryMessage& m) { m.intervalMs = 0; }},
        {"interval beyond a day", [](DiscoveryMessage& m) { m.intervalMs = 86'400'001; }},
        {"fingerprint too long", [](DiscoveryMessage& m) { m.fingerprint.assign(256, 'a'); }},
        {"fingerprint not hex", [](DiscoveryMessage& m) { m.fingerprint = "0g"; }},
        {"string of 65536 units", [](DiscoveryMessage& m) { m.device.name.assign(65536, u'n'); }},
    };
    for (const auto& [name, spoil] : cases) {
        DiscoveryMessage message = SampleMessage();
        spoil(message);
        EXPECT_THROW(DiscoveryCodec::Encode(message), Core::VXCoreException) << name;
    }
}

// Every proper prefix, from zero bytes up to one byte short of the whole, must fail, so no
// datagram cut off inside a field is accepted.
TEST(DiscoveryCodecTest, EveryTruncationIsRejected) {
    const std::string bytes = DiscoveryCodec::Encode(SampleMessage());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(DiscoveryCodec::Decode(std::string_view(bytes).substr(0, size)))
            << "accepted the first " << size << " of " << bytes.size() << " bytes";
    }
}

// Spoils one field of a small datagram whose layout is known: fingerprint "ab" at 25, id "dev"
// (count at 27), name "n" (count at 35), type at 39, empty status and OS version, flags at 47,
// no services (count at 48), no registrars (count at 50), registrar port at 52, 56 bytes.
TEST(DiscoveryCodecTest, MalformedDatagramsAreRejected) {
    DiscoveryMessage message;
    message.fingerprint = "ab";
    message.device.id = u"dev";
    message.device.name = u"n";
    const std::string base = DiscoveryCodec::Encode(message);
    // The fixed size guards the hard-coded offsets below; if the encoding changed, the spoilers
    // would hit other fields and prove nothing.
    ASSERT_EQ(base.size(), 56u);
    // The unspoiled datagram has to decode, or the rejections below would show nothing.
    ASSERT_TRUE(DiscoveryCodec::Decode(base));

    // Builds a spoiler that overwrites bytes.size() bytes starting at `at` and keeps the length
    // unchanged.
    auto set = [](std::size_t at, std::string bytes) {
        return [at, bytes](std::string& b) { b.replace(at, bytes.size(), bytes); };
    };
    // Values that contain a NUL are built with an explicit length, because conversion from a char
    // pointer stops at the first NUL. "empty id" replaces the 8 bytes at 27 (a 2-byte count plus
    // "dev" as 6 bytes, ending where the name count starts at 35) with a zero count. Writing 00 04
    // where the count was 3 makes it one too long, so the count is read big-endian.
    const std::pair<const char*, std::function<void(std::string&)>> cases[] = {
        {"wrong magic", set(0, "VXDT")},
        {"version 0", set(4, std::string(1, '\0'))},
        {"version 2", set(4, "\x02")},
        {"kind 0", set(5, std::string(1, '\0'))},
        {"kind 4", set(5, "\x04")},
        {"interval 0", set(20, std::string(4, '\0'))},
        {"interval 2^32-1", set(20, "\xff\xff\xff\xff")},
        {"fingerprint length beyond the end", set(24, "\xff")},
        {"fingerprint not hex", set(25, "z")},
        {"id length beyond the end", set(27, "\xff\xff")},
        {"id length one too long", set(27, std::string("\0\x04", 2))},
        {"empty id", [](std::string& b) { b.replace(27, 8, std::string(2, '\0')); }},
        {"unknown flag", set(47, "\x08")},
        {"65535 services", set(48, "\xff\xff")},
        {"65535 registrars", set(50, "\xff\xff")},
        {"trailing byte", [](std::string& b) { b.push_back('\0'); }},
        {"oversized", [](std::string& b) { b.resize(DiscoveryCodec::kMaxBytes + 1, '\0'); }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    for (const auto& [name, spoil] : cases) {
        // Each case spoils a fresh copy, so earlier spoilers do not add up.
        std::string bytes = base;
        spoil(bytes);
        EXPECT_FALSE(DiscoveryCodec::Decode(bytes)) << name;
    }
}

}  // namespace
}  // namespace Vixora::RefCore

// vxhost's tables and parsing: exit codes, script lines, text between UTF-8 and UTF-16, device
// addresses and how devices and times are printed.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/VXCoreInterop.h"
#include "vxhost/DeviceAddress.h"
#include "vxhost/DeviceText.h"
#include "vxhost/ExitCode.h"
#include "vxhost/RemoteShare.h"
#include "vxhost/ShareCommands.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {
namespace {

// Several error codes share one exit code: DeviceUnreachable and Timeout both give Unreachable,
// AccessDenied and AuthenticationFailed both give AccessDenied, and the codes with no exit code of
// their own fall back to Failed.
TEST(ExitCodes, EachErrorCodeMapsToItsExitCode) {
    struct Row {
        VXErrorCode error;
        ExitCode exit;
    };
    // The last row casts 99 into the enum so that a value outside this table is checked too; it is
    // expected to give Failed like the other unmatched codes.
    const Row rows[] = {
        {VXErrorCode::Unknown, ExitCode::Failed},
        {VXErrorCode::InvalidArgument, ExitCode::Usage},
        {VXErrorCode::NotFound, ExitCode::NotFound},
        {VXErrorCode::AlreadyExists, ExitCode::Exists},
        {VXErrorCode::AccessDenied, ExitCode::AccessDenied},
        {VXErrorCode::DeviceUnreachable, ExitCode::Unreachable},
        {VXErrorCode::Timeout, ExitCode::Unreachable},
        {VXErrorCode::Cancelled, ExitCode::Failed},
        {VXErrorCode::IOError, ExitCode::IOError},
        {VXErrorCode::NotSupported, ExitCode::Failed},
        {VXErrorCode::NotStarted, ExitCode::Failed},
        {VXErrorCode::AlreadyStarted, ExitCode::Failed},
        {VXErrorCode::AuthenticationFailed, ExitCode::AccessDenied},
        {VXErrorCode::InternalError, ExitCode::Failed},
        {static_cast<VXErrorCode>(99), ExitCode::Failed},
    };
    for (const Row& row : rows) {
        // Streaming the code's integer value names the failing row, since the enum itself may not
        // print.
        EXPECT_EQ(ExitCodeFor(row.error), row.exit) << static_cast<int>(row.error);
    }
}

TEST(ScriptLines, SplitIntoWordsLikeAShell) {
    using Words = std::vector<std::string>;
    struct Row {
        const char* line;
        Words words;
    };
    // Double and single quotes both group words, a backslash escapes a space or a quote, an empty
    // pair of quotes still gives an empty word, and a trailing carriage return is dropped so CRLF
    // script lines split like LF ones.
    const Row rows[] = {
        {"", {}},
        {"   \t ", {}},
        {"ls", {"ls"}},
        {"  cp  /a   /b  ", {"cp", "/a", "/b"}},
        {"put \"my file.txt\" '/x y'", {"put", "my file.txt", "/x y"}},
        {"propset /a note \"say \\\"hi\\\"\"", {"propset", "/a", "note", "say \"hi\""}},
        {"get /a\\ b", {"get", "/a b"}},
        {"get ''", {"get", ""}},
        {"ls /a\r", {"ls", "/a"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ShareCommands::SplitLine(row.line), row.words) << row.line;
    }
    // An unclosed quote is rejected with invalid_argument rather than taken as a word running to
    // the end of the line.
    EXPECT_THROW(ShareCommands::SplitLine("get \"/open"), std::invalid_argument);
}

TEST(Text, RoundTripsAndReplacesMalformedInput) {
    struct Row {
        std::string utf8;
        std::u16string utf16;
        std::string back;  // the UTF-8 the UTF-16 gives again
    };
    // The first rows cover one- to four-byte sequences; the malformed rows expect one U+FFFD per
    // bad byte (one for the stray byte, two for the two-byte overlong and cut-short sequences,
    // three for the encoded surrogate), and each replacement comes back as its own three-byte
    // UTF-8 sequence.
    const Row rows[] = {
        {"plain", u"plain", "plain"},
        {"gr\xC3\xBC\xC3\x9F", u"gr\u00FC\u00DF", "gr\xC3\xBC\xC3\x9F"},
        {"\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x93\x81", u"\U0001F4C1", "\xF0\x9F\x93\x81"},
        {"a\xFF"
         "b",
         u"a\uFFFDb",
         "a\xEF\xBF\xBD"
         "b"},                                                      // a stray byte
        {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong '/'
        {"\xE2\x82", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Utf16(row.utf8), row.utf16) << row.utf8;
        // Utf8 takes a VXChar pointer with no length, so it is given c_str()'s zero-terminated
        // buffer.
        EXPECT_EQ(Utf8(reinterpret_cast<const VXChar*>(row.utf16.c_str())), row.back) << row.utf8;
    }
    // A null pointer gives an empty string rather than failing.
    EXPECT_EQ(Utf8(static_cast<const VXChar*>(nullptr)), "");
    // An unpaired high surrogate in UTF-16 becomes one replacement character, and decoding goes on
    // with the next unit.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Utf8(reinterpret_cast<const VXChar*>(lone)),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(DeviceAddresses, ParseIdAndPathPercentDecoded) {
    struct Row {
        const char* url;
        const char* id;
        const char* path;
    };
    // The id is percent-decoded like the path; no path or a bare slash both give "/", and a
    // trailing slash is kept; %2F decodes to a slash inside the path.
    const Row rows[] = {
        {"vx://office/a.txt", "office", "/a.txt"},
        {"vx://office", "office", "/"},
        {"vx://office/", "office", "/"},
        {"vx://my%20pc/docs/a%2Fb%20c", "my pc", "/docs/a/b c"},
        {"vx://vxhost-share-42/x/y/", "vxhost-share-42", "/x/y/"},
    };
    for (const Row& row : rows) {
        const DeviceAddress address = DeviceAddress::Parse(row.url);
        EXPECT_EQ(address.deviceId, row.id) << row.url;
        EXPECT_EQ(address.path, row.path) << row.url;
    }
    // Rejected: an empty id with or without a path, an escape with non-hex digits, and an escape
    // cut short before its second digit.
    for (const char* bad : {"vx://", "vx:///a.txt", "vx://a/%zz", "vx://a%2/b"}) {
        EXPECT_THROW(DeviceAddress::Parse(bad), std::invalid_argument) << bad;
    }
    EXPECT_FALSE(DeviceAddress::IsDeviceUrl("http://h/a"));
    // The vx scheme counts only at the very start of the text.
    EXPECT_FALSE(DeviceAddress::IsDeviceUrl("/vx://a"));
}

TEST(DeviceAddresses, CommandWordsNameOneDevice) {
    // ResolveDeviceUrls rewrites each vx word in place into its decoded path, leaves other words
    // such as options untouched and returns the single device id they name.
    std::vector<std::string> words{"cp", "vx://d/a", "vx://d/b%20c", "-f"};
    EXPECT_EQ(ResolveDeviceUrls(words), "d");
    EXPECT_EQ(words, (std::vector<std::string>{"cp", "/a", "/b c", "-f"}));

    using Words = std::vector<std::string>;
    // Each list is taken by value because ResolveDeviceUrls rewrites its argument; two devices, a
    // vx URL mixed with an http one, and no device URL at all are all errors.
    for (Words bad : {Words{"cp", "vx://d/a", "vx://e/b"}, Words{"cp", "vx://d/a", "http://h/b"},
                      Words{"ls", "/a"}}) {
        EXPECT_THROW(ResolveDeviceUrls(bad), std::invalid_argument) << bad[1];
    }
}

TEST(ServiceUrls, HttpAndHttpsSplitIntoServiceRootAndPath) {
    struct Row {
        const char* url;
        const char* root;
        const char* path;
    };
    // A path of the form /services/dav/N/ belongs to the root, and what follows is decoded as the
    // path; any other path leaves the root at scheme and host with a trailing slash, and the whole
    // path stays below it.
    const Row rows[] = {
        {"http://h:1/services/dav/0/a%20b.txt", "http://h:1/services/dav/0/", "/a b.txt"},
        {"https://127.0.0.1:8443/services/dav/12/", "https://127.0.0.1:8443/services/dav/12/", "/"},
        {"https://h/dav/x", "https://h/", "/dav/x"},
        {"https://h", "https://h/", "/"},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(RemoteShare::IsUrl(row.url)) << row.url;
        EXPECT_EQ(RemoteShare::ServiceRoot(row.url), row.root) << row.url;
        EXPECT_EQ(RemoteShare::PathBelowRoot(row.url), row.path) << row.url;
    }
    // A scheme with no host is not a URL, and neither is any scheme other than http or https.
    for (const char* other : {"https://", "http://", "ftp://h/a", "vx://d/a", "/a"}) {
        EXPECT_FALSE(RemoteShare::IsUrl(other)) << other;
    }
}

TEST(DeviceText, OneLinePerDeviceWithItsStateAndServices) {
    DeviceSpec device;
    device.id = ToVX("office-1");
    device.name = ToVX("The Office");
    device.type = DeviceType::Server;
    device.services =
        VXArray<ServiceSpec>(new VXArrayPrimitiveContainer<ServiceSpec>(new ServiceSpec[3], 3));
    device.services[0].type = ServiceType::FileService;
    device.services[1].type = ServiceType::Info;
    device.services[2].type = ServiceType::Notifier;
    // Fields are separated by two spaces, the name is quoted, and services are joined by commas in
    // array order.
    EXPECT_EQ(DescribeDevice(device, ConnectionState::Connected),
              "office-1  \"The Office\"  server  connected  file,info,notifier");

    DeviceSpec bare;
    bare.id = ToVX("x");
    bare.type = static_cast<DeviceType>(42);
    // A missing name prints as empty quotes, no state and an out-of-range type both print
    // "unknown", and no services prints "-".
    EXPECT_EQ(DescribeDevice(bare, std::nullopt), "x  \"\"  unknown  unknown  -");
    EXPECT_STREQ(ConnectionStateName(static_cast<ConnectionState>(-1)), "unknown");
    EXPECT_STREQ(ServiceTypeName(static_cast<ServiceType>(6)), "unknown");
}

TEST(DeviceText, TimestampsAreUtcWithMilliseconds) {
    using namespace std::chrono;
    // 2026-12-13 05:04:01.250 UTC
    const system_clock::time_point when{milliseconds(1797138241250LL)};
    // Milliseconds are always printed as three digits.
    EXPECT_EQ(Timestamp(when), "2026-12-13T05:04:01.250Z");
    // The zero time point gives the epoch, zero-padded in every field.
    EXPECT_EQ(Timestamp(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace Vixora::VXHost

// vxhost's tables and parsing: exit codes, script lines, and text between UTF-8 and UTF-16.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vxhost/ExitCode.h"
#include "vxhost/ShareCommands.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {
namespace {

TEST(ExitCodes, EachErrorCodeMapsToItsExitCode) {
    struct Row {
        VXErrorCode error;
        ExitCode exit;
    };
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
        EXPECT_EQ(ExitCodeFor(row.error), row.exit) << static_cast<int>(row.error);
    }
}

TEST(ScriptLines, SplitIntoWordsLikeAShell) {
    using Words = std::vector<std::string>;
    struct Row {
        const char* line;
        Words words;
    };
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
    EXPECT_THROW(ShareCommands::SplitLine("get \"/open"), std::invalid_argument);
}

TEST(Text, RoundTripsAndReplacesMalformedInput) {
    struct Row {
        std::string utf8;
        std::u16string utf16;
        std::string back;  // the UTF-8 the UTF-16 gives again
    };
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
        EXPECT_EQ(Utf8(reinterpret_cast<const VXChar*>(row.utf16.c_str())), row.back) << row.utf8;
    }
    EXPECT_EQ(Utf8(static_cast<const VXChar*>(nullptr)), "");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Utf8(reinterpret_cast<const VXChar*>(lone)),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
}  // namespace Vixora::VXHost

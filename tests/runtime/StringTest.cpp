// Tests of the runtime string: null versus empty, embedded NULs and UTF-8 conversion.
#include "runtime/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "runtime/Exception.h"

namespace Vixora {
namespace {

using vxrt::String;

TEST(StringTest, NullIsDistinctFromEmpty) {
    const String null;
    const String fromNullPointer(static_cast<const char16_t*>(nullptr));
    const String empty = String::Empty();

    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(fromNullPointer.IsNull());
    EXPECT_TRUE(String(nullptr).IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_FALSE(String(u"").IsNull());

    EXPECT_TRUE(null == fromNullPointer);
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(empty == String(u""));

    EXPECT_EQ(empty.Length(), 0);
    ASSERT_NE(empty.Data(), nullptr);
    EXPECT_EQ(empty.Data()[0], u'\0');
    // Reading the text of the null string is a null reference; conversion for messages is not.
    EXPECT_THROW(null.Length(), vxrt::NullReferenceException);
    EXPECT_THROW(null.Data(), vxrt::NullReferenceException);
    EXPECT_THROW(null.View(), vxrt::NullReferenceException);
    EXPECT_EQ(null.ToUtf8(), "");
}

TEST(StringTest, CountedConstructionKeepsEmbeddedNulsAndStaysTerminated) {
    const String s(u"ab\0cd", 5);
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(s.View(), std::u16string_view(u"ab\0cd", 5));
    EXPECT_EQ(s.Data()[5], u'\0');
    // Zero-terminated construction stops at the first NUL.
    EXPECT_EQ(String(u"ab\0cd").Length(), 2);
}

// A zero-terminated text is measured to its terminator wherever it starts within a block and
// whatever its length, also when it ends at the last unit before an unreadable page.
TEST(StringTest, ZeroTerminatedTextsAreMeasuredToTheirTerminator) {
    std::vector<char16_t> units(128, u'x');
    for (std::size_t start = 0; start < 16; ++start) {
        for (std::size_t length = 0; length < 80; ++length) {
            units[start + length] = u'\0';
            const String s(units.data() + start);
            EXPECT_EQ(s.Length(), static_cast<std::int32_t>(length)) << start << " " << length;
            units[start + length] = u'x';
        }
    }
    // Copies share the text; the last one to go frees it (under the sanitizers, once).
    String a(u"shared");
    String b = a;
    a = String(u"other");
    EXPECT_EQ(b.View(), u"shared");
#if defined(__linux__)
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<char*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
    auto* last = reinterpret_cast<char16_t*>(pages + page) - 3;
    last[0] = u'a';
    last[1] = u'b';
    last[2] = u'\0';
    EXPECT_EQ(String(last).View(), u"ab");
    ::munmap(pages, 2 * page);
#endif
}

// A text of known bound is measured to its first NUL and reads nothing at or past the bound:
// each text here ends at an unreadable page where the platform has one.
TEST(StringTest, BoundedTextsEndAtTheirFirstNul) {
    constexpr std::size_t kMaxBound = 80;
#if defined(__linux__)
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<char*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
    char16_t* const end = reinterpret_cast<char16_t*>(pages + page);
#else
    std::vector<char16_t> storage(kMaxBound);
    char16_t* const end = storage.data() + storage.size();
#endif
    struct Row {
        const char* name;
        // Where the only NUL lies, counted back from the bound; 0 puts it at the text's start
        // and -1 leaves the text without one.
        std::ptrdiff_t nulFromEnd;
        bool terminatorLast = false;  // a second NUL as the bound's last unit
    };
    const Row rows[] = {
        {"terminator last", 1},
        {"embedded NUL", 3},
        {"NUL first", 0},
        {"embedded NUL before a terminator", 3, true},
        {"NUL first before a terminator", 0, true},
        {"no terminator: cut before the last unit", -1},
    };
    for (const Row& row : rows) {
        for (std::size_t bound = 1; bound <= kMaxBound; ++bound) {
            SCOPED_TRACE(testing::Message() << row.name << ", bound " << bound);
            char16_t* const text = end - bound;
            std::fill(text, end, u'x');
            if (row.terminatorLast) {
                end[-1] = u'\0';
            }
            std::size_t expected = 0;
            if (row.nulFromEnd == 0) {
                text[0] = u'\0';
            } else if (row.nulFromEnd > 0 && static_cast<std::size_t>(row.nulFromEnd) <= bound) {
                end[-row.nulFromEnd] = u'\0';
                expected = bound - static_cast<std::size_t>(row.nulFromEnd);
            } else if (row.nulFromEnd < 0) {
                expected = bound - 1;
            } else {
                continue;
            }
            const String s = String::FromBounded(text, bound);
            ASSERT_EQ(s.View(), std::u16string(text, expected));
            EXPECT_EQ(s.Data()[expected], u'\0');
        }
    }
    EXPECT_EQ(String::FromBounded(u"ignored", 0).View(), u"");
#if defined(__linux__)
    ::munmap(pages, 2 * page);
#endif
}

TEST(StringTest, EqualityComparesText) {
    const String a(u"same");
    const String b(std::u16string(u"same"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == String(u"Same"));
}

TEST(StringTest, Utf8ConversionInBothDirections) {
    struct Row {
        const char* utf8;
        std::u16string utf16;
    };
    const Row rows[] = {
        {"", u""},
        {"plain", u"plain"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},  // two-byte sequences
        {"\xE2\x82\xAC", u"\u20AC"},              // three bytes
        {"\xF0\x9F\x98\x80", u"\U0001F600"},      // four bytes: a surrogate pair
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.utf8);
        EXPECT_EQ(String::FromUtf8(row.utf8).View(), row.utf16);
        EXPECT_EQ(String(row.utf16).ToUtf8(), row.utf8);
    }
}

TEST(StringTest, MalformedInputBecomesReplacementCharacters) {
    // Invalid UTF-8: a stray continuation byte, a truncated sequence, a byte that never starts one.
    EXPECT_EQ(String::FromUtf8("a\x80z").View(), u"a\uFFFDz");
    EXPECT_EQ(String::FromUtf8("a\xE2\x82").View(), u"a\uFFFD\uFFFD");
    EXPECT_EQ(String::FromUtf8("\xFF").View(), u"\uFFFD");
    // A lone surrogate has no UTF-8 form.
    EXPECT_EQ(String(std::u16string(u"x") + char16_t(0xD800)).ToUtf8(), "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace Vixora

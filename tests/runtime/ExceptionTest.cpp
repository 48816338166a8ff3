// Tests of the runtime's exception kinds: messages are always text, and the kinds form a family.
#include "runtime/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Vixora {
namespace {

using vxrt::String;

struct Kind {
    const char* name;
    // Throws the kind with the given message (a null String asks for the default one).
    std::function<void(String)> raise;
};

template <class E>
Kind KindOf(const char* name) {
    return {name, [](String message) { throw E(std::move(message)); }};
}

const Kind kKinds[] = {
    KindOf<vxrt::Exception>("Exception"),
    KindOf<vxrt::SystemException>("SystemException"),
    KindOf<vxrt::NullReferenceException>("NullReferenceException"),
    KindOf<vxrt::IndexOutOfRangeException>("IndexOutOfRangeException"),
    KindOf<vxrt::ArgumentException>("ArgumentException"),
    KindOf<vxrt::NotSupportedException>("NotSupportedException"),
    KindOf<vxrt::IOException>("IOException"),
    KindOf<vxrt::InvalidOperationException>("InvalidOperationException"),
    KindOf<vxrt::ObjectDisposedException>("ObjectDisposedException"),
    KindOf<vxrt::OutOfMemoryException>("OutOfMemoryException"),
};

// What the kind carries when raised with `message`, caught through the base.
String MessageOf(const Kind& kind, String message) {
    try {
        kind.raise(std::move(message));
    } catch (const vxrt::Exception& e) {
        EXPECT_STREQ(e.what(), e.Message().ToUtf8().c_str());
        return e.Message();
    }
    ADD_FAILURE() << kind.name << " was not caught as vxrt::Exception";
    return String();
}

TEST(ExceptionTest, EveryKindCarriesATextMessage) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // Without a message: the kind's default text, never null.
        const String fallback = MessageOf(kind, String());
        ASSERT_FALSE(fallback.IsNull());
        EXPECT_GT(fallback.Length(), 0);
        // A given message is kept as it is, the empty text included.
        EXPECT_EQ(MessageOf(kind, String(u"disk \u00E9jected")).View(), u"disk \u00E9jected");
        EXPECT_EQ(MessageOf(kind, String::Empty()).View(), u"");
    }
}

TEST(ExceptionTest, KindsAreCaughtThroughTheirBases) {
    EXPECT_THROW(throw vxrt::ObjectDisposedException(), vxrt::InvalidOperationException);
    EXPECT_THROW(throw vxrt::IOException(), vxrt::SystemException);
    EXPECT_THROW(throw vxrt::NullReferenceException(), std::exception);
}

TEST(ExceptionTest, CopiesKeepTheMessage) {
    const vxrt::IOException original(String(u"pipe closed"));
    const vxrt::IOException copy(original);  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.Message().View(), u"pipe closed");
    EXPECT_STREQ(copy.what(), "pipe closed");
}

}  // namespace
}  // namespace Vixora

// Tests of the bridged-call frame: whatever fails in the core, a native caller sees a VXException.
#include "foundation/BridgedCall.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/VXCoreException.h"
#include "foundation/ModuleAllocator.h"
#include "runtime/Exception.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Foundation::BridgedCall;
using Foundation::ModuleAllocator;
using Testing::T;
using Testing::Text;

// Fixture whose helper turns whatever BridgedCall lets escape into something a test can check.
class BridgedCallTest : public Testing::BridgeTest {
protected:
    // Runs `body` in the frame and returns what a native caller catches.
    static std::optional<VXException> Caught(const std::function<void()>& body) {
        // Only VXException is caught: any other exception type propagates out of Caught and fails
        // the test, and nullopt means the body finished.
        try {
            BridgedCall(body);
        } catch (const VXException& e) {
            return e;
        }
        return std::nullopt;
    }
};

TEST_F(BridgedCallTest, CoreExceptionsKeepCodesOneToThirteenAndTheirMessage) {
    struct Row {
        int coreCode;
        VXErrorCode nativeCode;
    };
    // Core codes 1 to 13 keep their meaning; 0, 14 and -1 all map to Unknown.
    const Row rows[] = {
        {5, VXErrorCode::DeviceUnreachable}, {1, VXErrorCode::InvalidArgument},
        {13, VXErrorCode::InternalError},    {0, VXErrorCode::Unknown},
        {14, VXErrorCode::Unknown},          {-1, VXErrorCode::Unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.coreCode);
        // Thrown by the fake core's library, as a real core would.
        Script().FailWithCoreException("Core.Member", row.coreCode, u"device \u00E9 gone");
        // The capture-less lambda runs inside BridgedCall and reaches the singleton directly, as
        // library code would.
        const auto e = Caught([] { FakeCore::Script::Get().Enter("Core.Member"); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->GetCode(), row.nativeCode);
        // The non-ASCII character checks that the message survives conversion intact.
        EXPECT_EQ(Text(e->GetDescription()), u"device \u00E9 gone");
    }
}

TEST_F(BridgedCallTest, OtherFailuresArriveWithCodeZeroAndTheirMessage) {
    struct Row {
        const char* name;
        std::function<void()> body;
        std::optional<std::u16string> description;  // nullopt: any non-empty text
    };
    const Row rows[] = {
        {"runtime exception from the core",
         [] {
             // Both the plan and the call sit in the body, so the failure comes from the fake
             // core's library.
             FakeCore::Script::Get().FailWithRuntimeException("Core.Member", u"bad state");
             FakeCore::Script::Get().Enter("Core.Member");
         },
         u"bad state"},
        {"null reference met in the body", [] { vxrt::Ref<vxrt::Stream>()->Flush(); },
         std::u16string(vxrt::NullReferenceException().Message().View())},
        {"core exception with an empty message",
         [] { throw Core::VXCoreException(Core::ErrorCode::Unknown, vxrt::String::Empty()); }, u""},
        {"standard-library error", [] { throw std::out_of_range("index 7"); }, u"index 7"},
        {"allocation failure while converting",
         [] {
             // FailAfter(n) lets n allocations through, so 0 fails the string's own allocation and
             // the frame must still report it with code zero and some text.
             ModuleAllocator::FailAfter(0);
             const VXString s(T(u"argument"));
         },
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto e = Caught(row.body);
        ASSERT_TRUE(e.has_value());
        // Every row expects Unknown, the code zero that the test name refers to.
        EXPECT_EQ(e->GetCode(), VXErrorCode::Unknown);
        const auto text = Text(e->GetDescription());
        ASSERT_TRUE(text.has_value());  // a message is always a text
        if (row.description) {
            EXPECT_EQ(*text, *row.description);
        } else {
            EXPECT_FALSE(text->empty());
        }
    }
}

TEST_F(BridgedCallTest, ResultsAndNativeFailuresPassThrough) {
    // The frame returns the body's result unchanged.
    EXPECT_EQ(BridgedCall([] { return 42; }), 42);
    // A VXException thrown by the body keeps its own code and text.
    const auto e = Caught([] { throw VXException(VXErrorCode::Timeout, T(u"native")); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->GetCode(), VXErrorCode::Timeout);
    EXPECT_EQ(Text(e->GetDescription()), u"native");
}

// When the VXException itself cannot be built, the frame lets std::bad_alloc through instead of a
// VXException.
TEST_F(BridgedCallTest, FailureWhileBuildingTheVXExceptionPropagatesAsAllocationFailure) {
    const std::function<void()> bodies[] = {
        [] {
            // The next allocation, the one made while converting the message, fails.
            ModuleAllocator::FailAfter(0);
            throw Core::VXCoreException(Core::ErrorCode::Timeout, u"late");
        },
        [] {
            ModuleAllocator::FailAfter(0);
            throw vxrt::IOException(vxrt::String(u"late"));
        },
        [] {
            // The message's first copy succeeds, the VXException's own copy fails.
            ModuleAllocator::FailAfter(1);
            throw Core::VXCoreException(Core::ErrorCode::Timeout, u"late");
        },
    };
    for (const auto& body : bodies) {
        EXPECT_THROW(BridgedCall(body), std::bad_alloc);
        // -1 resets the injection after each body, so the next body starts from normal allocation
        // and sets its own count.
        ModuleAllocator::FailAfter(-1);
    }
}

}  // namespace
}  // namespace Vixora

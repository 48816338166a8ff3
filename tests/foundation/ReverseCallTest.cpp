// Tests of the reverse frame: a VXException thrown by native code reaches the core as a
// VXCoreException; every other failure passes untouched.
#include "foundation/ReverseCall.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/VXCoreException.h"
#include "foundation/ModuleAllocator.h"
#include "runtime/Exception.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Foundation::ModuleAllocator;
using Foundation::ReverseCall;
using Testing::T;
using Testing::Text;

// The fixture adds nothing to BridgeTest, so each test here runs inside its setup and teardown.
class ReverseCallTest : public Testing::BridgeTest {};

// Each row pairs a native code and description with the core code and message ReverseCall must
// produce; in these rows 20, 0, -3 and INT_MIN all become Unknown, and a null description arrives
// as the same empty message as an empty one.
TEST_F(ReverseCallTest, NativeFailureReachesTheCoreWithItsCodeAndText) {
    struct Row {
        int nativeCode;
        const char16_t* description;
        Core::ErrorCode coreCode;
        std::u16string message;
    };
    const Row rows[] = {
        {13, u"disk full", Core::ErrorCode::InternalError, u"disk full"},
        {1, u"bad name", Core::ErrorCode::InvalidArgument, u"bad name"},
        {20, u"out of range", Core::ErrorCode::Unknown, u"out of range"},
        {0, u"plain", Core::ErrorCode::Unknown, u"plain"},
        {-3, u"negative", Core::ErrorCode::Unknown, u"negative"},
        {INT_MIN, u"extreme", Core::ErrorCode::Unknown, u"extreme"},
        {9, u"", Core::ErrorCode::NotSupported, u""},      // empty description, empty message
        {4, nullptr, Core::ErrorCode::AccessDenied, u""},  // no description at all
    };
    for (const Row& row : rows) {
        // All rows share one loop, so the trace tags each failure with the row's native code.
        SCOPED_TRACE(row.nativeCode);
        try {
            ReverseCall([&] {
                // The cast passes any int, even one outside the enumeration, so codes with no core
                // counterpart reach the translation.
                throw VXException(static_cast<VXErrorCode>(row.nativeCode), T(row.description));
            });
            // Reached only if ReverseCall returned normally; an exception of any type other than
            // VXCoreException escapes the catch and fails the test.
            ADD_FAILURE() << "nothing was thrown";
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(e.get_Code(), row.coreCode);
            EXPECT_EQ(Text(e.Message()), row.message);
        }
    }
}

TEST_F(ReverseCallTest, OtherFailuresPassUntouched) {
    // Standard, runtime and non-class exceptions must leave ReverseCall with their own types;
    // EXPECT_THROW fails if any of them is wrapped.
    EXPECT_THROW(ReverseCall([] { throw std::runtime_error("native"); }), std::runtime_error);
    EXPECT_THROW(ReverseCall([] { throw vxrt::IOException(); }), vxrt::IOException);
    EXPECT_THROW(ReverseCall([] { throw 42; }), int);
    try {
        // A core exception thrown by the body keeps its code and message instead of being
        // translated a second time.
        ReverseCall([] { throw Core::VXCoreException(Core::ErrorCode::Timeout, u"as is"); });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const Core::VXCoreException& e) {
        EXPECT_EQ(e.get_Code(), Core::ErrorCode::Timeout);
        EXPECT_EQ(Text(e.Message()), u"as is");
    }
}

TEST_F(ReverseCallTest, ReturnsTheBodysResult) {
    // The body's value is returned as is, and a void body runs exactly once.
    EXPECT_EQ(ReverseCall([] { return 7; }), 7);
    int calls = 0;
    ReverseCall([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST_F(ReverseCallTest, FailureWhileTranslatingPropagatesAsAllocationFailure) {
    // The thrown exception takes one block; the translation's copy of it finds none.
    ModuleAllocator::FailAfter(1);
    // The allocation failure during translation replaces the VXException, so std::bad_alloc rather
    // than VXCoreException leaves ReverseCall.
    EXPECT_THROW(ReverseCall([] { throw VXException(VXErrorCode::IOError, T(u"lost")); }),
                 std::bad_alloc);
}

}  // namespace
}  // namespace Vixora

// Tests of the ladder from COM results to the core stream's failures.
#include "foundation/ThrowOnFailure.h"

#include <gtest/gtest.h>

#include <functional>

namespace Vixora::Foundation {
namespace {

enum class Outcome { Passes, NotSupported, IO };

// Runs one rung on hr and reports which of the two exceptions it threw; any other exception
// escapes and fails the test.
Outcome Classify(const std::function<void(HRESULT)>& rung, HRESULT hr) {
    try {
        rung(hr);
        return Outcome::Passes;
    } catch (const vxrt::NotSupportedException&) {
        return Outcome::NotSupported;
    } catch (const vxrt::IOException&) {
        return Outcome::IO;
    }
}

// In these rows ThrowOnFailure turns every failing result into IOException except E_NOTIMPL, which
// becomes NotSupportedException, while ThrowIfNotImplemented reacts to E_NOTIMPL alone; S_FALSE is
// a success code and passes both.
TEST(ThrowOnFailureTest, EachResultMapsToItsRowOnBothRungs) {
    struct Row {
        HRESULT hr;
        Outcome whole;  // ThrowOnFailure
        Outcome first;  // ThrowIfNotImplemented
    };
    const Row rows[] = {
        {S_OK, Outcome::Passes, Outcome::Passes},
        {S_FALSE, Outcome::Passes, Outcome::Passes},
        {E_NOTIMPL, Outcome::NotSupported, Outcome::NotSupported},
        {E_FAIL, Outcome::IO, Outcome::Passes},
        {E_POINTER, Outcome::IO, Outcome::Passes},
        {E_OUTOFMEMORY, Outcome::IO, Outcome::Passes},
        {STG_E_INVALIDFUNCTION, Outcome::IO, Outcome::Passes},
    };
    for (const Row& row : rows) {
        // The cast to unsigned makes negative failure codes such as E_FAIL print as eight hex
        // digits instead of a negative number.
        SCOPED_TRACE(testing::Message() << "hr=0x" << std::hex << static_cast<unsigned>(row.hr));
        EXPECT_EQ(Classify(ThrowOnFailure, row.hr), row.whole);
        EXPECT_EQ(Classify(ThrowIfNotImplemented, row.hr), row.first);
    }
}

TEST(ThrowOnFailureTest, FailuresCarryTheRuntimesDefaultMessage) {
    try {
        ThrowOnFailure(E_FAIL);
        FAIL() << "E_FAIL passed";
    } catch (const vxrt::IOException& e) {
        // Only the presence of a message is checked, not its text.
        EXPECT_FALSE(e.Message().IsNull());
    }
}

}  // namespace
}  // namespace Vixora::Foundation

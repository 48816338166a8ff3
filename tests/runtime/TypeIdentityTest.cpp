// Tests that runtime and core types are one type across shared libraries: exceptions thrown in
// another module are caught by type here, and run-time type tests see objects made elsewhere.
#include <gtest/gtest.h>

#include "core/VXCoreException.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/MemoryStream.h"
#include "runtime/Ref.h"
#include "runtime/Stream.h"
#include "tests/fakecore/Script.h"
#include "tests/runtime/RuntimeProbe.h"

namespace Vixora {
namespace {

using FakeCore::Script;
using Testing::IProbe;
using Testing::RuntimeProbe;

class TypeIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { Script::Get().Reset(); }
    void TearDown() override { Script::Get().Reset(); }
};

TEST_F(TypeIdentityTest, RuntimeExceptionsFromTheRuntimeLibraryAreCaughtByType) {
    // Each of these is thrown by code inside the runtime library.
    EXPECT_THROW(vxrt::Ref<vxrt::Stream>()->Flush(), vxrt::NullReferenceException);
    EXPECT_THROW(vxrt::Array<int>::New(1)[1], vxrt::IndexOutOfRangeException);
    EXPECT_THROW(vxrt::Array<int>::New(-1), vxrt::ArgumentException);
    vxrt::MemoryStream closed;
    closed.Close();
    EXPECT_THROW(closed.Flush(), vxrt::ObjectDisposedException);
}

TEST_F(TypeIdentityTest, CoreExceptionsFromTheCoreLibraryAreCaughtByType) {
    Script::Get().FailWithCoreException("Probe.Member", 5, u"device gone");
    try {
        Script::Get().Enter("Probe.Member");
        FAIL() << "the planned failure was not raised";
    } catch (const vxrt::Exception& e) {
        // Caught through the runtime's base, then recognised as the core's type.
        const auto* core = dynamic_cast<const Core::VXCoreException*>(&e);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(core->get_Code(), Core::ErrorCode::DeviceUnreachable);
        EXPECT_EQ(e.Message().View(), u"device gone");
    }

    Script::Get().FailWithRuntimeException("Probe.Member", u"bad state");
    EXPECT_THROW(Script::Get().Enter("Probe.Member"), vxrt::InvalidOperationException);
}

TEST_F(TypeIdentityTest, TypeTestsSeeObjectsMadeInAnotherModule) {
    const vxrt::Ref<vxrt::IDisposable> made = RuntimeProbe::MakeMemoryStream({1, 2, 3});
    const vxrt::Ref<vxrt::Stream> stream = made.As<vxrt::Stream>();
    ASSERT_FALSE(stream.IsNull());
    EXPECT_FALSE(made.As<vxrt::MemoryStream>().IsNull());
    EXPECT_EQ(stream->get_Length(), 3);
    EXPECT_EQ(stream->ReadByte(), 1);
    EXPECT_TRUE(made.As<IProbe>().IsNull());

    // A class private to the other module, seen through an interface declared only in a header.
    const vxrt::Ref<vxrt::IDisposable> probe = RuntimeProbe::MakeProbe(42);
    const vxrt::Ref<IProbe> asProbe = probe.As<IProbe>();
    ASSERT_FALSE(asProbe.IsNull());
    EXPECT_EQ(asProbe->Answer(), 42);
    EXPECT_TRUE(probe.As<vxrt::Stream>().IsNull());
}

}  // namespace
}  // namespace Vixora

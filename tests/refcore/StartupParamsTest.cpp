// The startup parameters and the core's failure type, as the core defines them.
#include <gtest/gtest.h>

#include "core/VXCoreException.h"
#include "core/VXCoreStartupParams.h"

namespace Vixora::Core {
namespace {

// The getter hands back the array object that was set, not a copy, because the host is stored into
// `registrars` only after `set_Registrars` and the read at 18 still sees it. Members that were
// never set keep their defaults: null services, null device ID and broadcast discovery off.
TEST(StartupParams, ArraysAreTheVeryArraysThatWereSetSoTheyCanBeFilledInPlace) {
    VXCoreStartupParams params;
    EXPECT_TRUE(params.get_Registrars().IsNull());
    auto registrars = vxrt::Array<vxrt::Ref<VXCoreStartupParams::RegistrarHost>>::New(1);
    params.set_Registrars(registrars);
    registrars[0] = vxrt::New<VXCoreStartupParams::RegistrarHost>(vxrt::String(u"localhost"), 4100,
                                                                  vxrt::String(u"x"));
    const auto& host = params.get_Registrars()[0];
    EXPECT_EQ(host->get_Hostname().ToUtf8(), "localhost");
    EXPECT_EQ(host->get_Port(), 4100);
    EXPECT_EQ(host->get_Extra().ToUtf8(), "x");
    EXPECT_TRUE(params.get_Services().IsNull());
    EXPECT_FALSE(params.get_EnableBroadcastDiscovery());
    EXPECT_TRUE(params.get_DeviceID().IsNull());
}

TEST(CoreException, CarriesItsCodeAndMessageOrADefaultMessage) {
    const VXCoreException withText(ErrorCode::Cancelled, vxrt::String(u"cancelled by host"));
    EXPECT_EQ(withText.get_Code(), ErrorCode::Cancelled);
    EXPECT_STREQ(withText.what(), "cancelled by host");
    // With no message given, the exception still carries a non-null, non-empty default text.
    const VXCoreException bare(ErrorCode::IOError);
    EXPECT_EQ(bare.get_Code(), ErrorCode::IOError);
    EXPECT_FALSE(bare.Message().IsNull());
    EXPECT_GT(bare.Message().Length(), 0);
}

}  // namespace
}  // namespace Vixora::Core

// The property factory: standard properties with their element names in "DAV:", custom ones.
#include <gtest/gtest.h>

#include "core/VXCoreException.h"
#include "core/VXDAVPropertyFactory.h"
#include "tests/refcore/CoreTestSupport.h"

namespace Vixora::RefCoreTesting {
namespace {

using Core::VXDAVPropertyFactory;
using Core::VXDAVPropertyTypes;

// Type numbers 1 to 21 follow the order of names, so names[n - 1] is the element of type n. For
// example, n = 6 gives "getetag". Every standard property is in "DAV:" and starts with a null
// value.
TEST(DAVPropertyFactory, MakesEachStandardPropertyWithItsElementNameInTheDavNamespace) {
    const char* names[] = {"creationdate",     "displayname",    "getcontentlanguage",
                           "getcontentlength", "getcontenttype", "getetag",
                           "getlastmodified",  "lockdiscovery",  "resourcetype",
                           "source",           "supportedlock",  "quota-available-bytes",
                           "quota-used-bytes", "iscollection",   "ishidden",
                           "isreadonly",       "owner",          "checksum",
                           "mediaduration",    "thumbnail",      "deviceid"};
    // The bounds match the 21 entries of names. A new standard type would need both the bound and
    // the array to grow.
    for (int n = 1; n <= 21; ++n) {
        auto p = VXDAVPropertyFactory::CreateProperty(static_cast<VXDAVPropertyTypes>(n));
        EXPECT_EQ(static_cast<int>(p->get_Type()), n);
        EXPECT_EQ(p->get_XmlName().ToUtf8(), names[n - 1]) << n;
        EXPECT_EQ(p->get_XmlNamespace().ToUtf8(), "DAV:") << n;
        EXPECT_TRUE(p->get_Value().IsNull());
    }
}

TEST(DAVPropertyFactory, RefusesNumbersOutsideTheTypesAndCustomPropertiesWithoutName) {
    // -1 and 22 lie just outside the range 1..21 that the first test accepts.
    for (int n : {-1, 22}) {
        EXPECT_EQ(CodeOf([&] {
                      VXDAVPropertyFactory::CreateProperty(static_cast<VXDAVPropertyTypes>(n));
                  }),
                  Core::ErrorCode::InvalidArgument)
            << n;
    }
    // An empty name is refused even when a namespace is given.
    EXPECT_EQ(CodeOf([] {
                  VXDAVPropertyFactory::CreateCustomProperty(vxrt::String(u""),
                                                             vxrt::String(u"urn:x"));
              }),
              Core::ErrorCode::InvalidArgument);
}

// A custom property keeps the name and namespace it was created with, and SetCustomName works out
// the type again from the new name and namespace pair.
TEST(DAVPropertyFactory, CustomPropertiesKeepTheirNameAndARenameDecidesTheType) {
    auto p = VXDAVPropertyFactory::CreateCustomProperty(vxrt::String(u"rating"),
                                                        vxrt::String(u"urn:lab"));
    EXPECT_EQ(p->get_Type(), VXDAVPropertyTypes::Custom);
    EXPECT_EQ(p->get_XmlName().ToUtf8(), "rating");
    EXPECT_EQ(p->get_XmlNamespace().ToUtf8(), "urn:lab");
    p->set_Value(vxrt::String(u"5"));
    EXPECT_EQ(p->get_Value().ToUtf8(), "5");
    // A standard element in "DAV:" is that standard property; the same name elsewhere is not.
    p->SetCustomName(vxrt::String(u"getetag"), vxrt::String(u"DAV:"));
    // "getetag" in "DAV:" is standard type 6, so the property becomes ETag.
    EXPECT_EQ(p->get_Type(), VXDAVPropertyTypes::ETag);
    p->SetCustomName(vxrt::String(u"getetag"), vxrt::String(u"urn:lab"));
    EXPECT_EQ(p->get_Type(), VXDAVPropertyTypes::Custom);
    // Creating the Custom type by number is accepted and leaves the name empty; only
    // CreateCustomProperty refuses an empty name.
    auto blank = VXDAVPropertyFactory::CreateProperty(VXDAVPropertyTypes::Custom);
    EXPECT_EQ(blank->get_Type(), VXDAVPropertyTypes::Custom);
    EXPECT_EQ(blank->get_XmlName().ToUtf8(), "");
}

}  // namespace
}  // namespace Vixora::RefCoreTesting

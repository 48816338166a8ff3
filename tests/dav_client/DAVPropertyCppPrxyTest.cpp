// Tests of DAVPropertyCppPrxy and the two exported property factories: core DAV properties as a
// native caller sees them.
#include "dav_client/DAVPropertyCppPrxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "api/IDAVProperty.h"
#include "api/VXException.h"
#include "foundation/ModuleAllocator.h"
#include "runtime/Ref.h"
#include "tests/fakecore/FakeDAVProperty.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/RawVTable.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using DAVClient::DAVPropertyCppPrxy;
using FakeCore::FakeDAVProperty;
using Testing::Slot;
using Testing::T;
using Testing::Text;

// The published interface has no virtual destructor, so a host can end a property only through its
// Dispose slot; the proxy's own destructor is virtual.
static_assert(!std::has_virtual_destructor_v<IDAVProperty>);
static_assert(std::has_virtual_destructor_v<DAVPropertyCppPrxy>);

// The fixture scripts both core factories to make fake properties and to keep the last one in
// m_made, so a test can inspect or release what a factory call produced.
class DAVPropertyCppPrxyTest : public Testing::BridgeTest {
protected:
    // The core factories hand out fake properties, which the test can still see.
    void SetUp() override {
        BridgeTest::SetUp();
        // The returned Ref and m_made both hold the new fake, so it outlives the wrapper until
        // TakeMade or teardown drops the fixture's handle.
        Script().createProperty = [this](Core::VXDAVPropertyTypes type) {
            m_made = vxrt::New<FakeDAVProperty>();
            m_made->type = type;
            return m_made;
        };
        // The lambda takes the name before the namespace, which is the order the custom factory
        // test checks.
        Script().createCustomProperty = [this](vxrt::String name, vxrt::String ns) {
            m_made = vxrt::New<FakeDAVProperty>();
            m_made->xmlName = name;
            m_made->xmlNamespace = ns;
            return m_made;
        };
    }

    // The core property behind the last factory call; the test's handle is released here.
    std::weak_ptr<FakeDAVProperty> TakeMade() {
        // The weak pointer is taken before the reset, so that when the wrapper's handle is the
        // last one left, its expiry shows that the wrapper let go.
        std::weak_ptr<FakeDAVProperty> weak = m_made.Shared();
        m_made.Reset();
        return weak;
    }

    // This stays null until a scripted factory actually makes a core property; the failed-creation
    // test relies on that.
    vxrt::Ref<FakeDAVProperty> m_made;
};

// A host calls the slots by number; the proxy must answer in the published order and convention.
TEST_F(DAVPropertyCppPrxyTest, SlotsFollowThePublishedOrder) {
    auto core = vxrt::New<FakeDAVProperty>();
    core->type = Core::VXDAVPropertyTypes::ETag;
    core->value = vxrt::String(u"v1");
    std::weak_ptr<FakeDAVProperty> weak = core.Shared();
    IDAVProperty* prop = new DAVPropertyCppPrxy(core);
    // After this reset the wrapper holds the only handle, so weak expires exactly when the proxy
    // is ended.
    core.Reset();

    using GetTypeFn = DAVPropertyTypes(VX_STDCALL*)(IDAVProperty*);
    using GetTextFn = VXString(VX_STDCALL*)(IDAVProperty*);
    using SetNameFn = void(VX_STDCALL*)(IDAVProperty*, const VXString&, const VXString&);
    using SetTextFn = void(VX_STDCALL*)(IDAVProperty*, const VXString&);
    using DisposeFn = void(VX_STDCALL*)(IDAVProperty*);

    // Slots go 0 Dispose, 1 GetType, 2 GetName, 3 GetXmlNamespace, 4 SetCustomName, 5 GetValue, 6
    // SetValue. Each call is made through a raw stdcall pointer, so a wrong order or convention
    // shows up here.
    EXPECT_EQ(Slot<GetTypeFn>(prop, 1)(prop), DAVPropertyTypes::ETag);
    Slot<SetNameFn>(prop, 4)(prop, VXString(T(u"name")), VXString(T(u"urn:ns")));
    EXPECT_EQ(Text(Slot<GetTextFn>(prop, 2)(prop)), u"name");
    EXPECT_EQ(Text(Slot<GetTextFn>(prop, 3)(prop)), u"urn:ns");
    EXPECT_EQ(Text(Slot<GetTextFn>(prop, 5)(prop)), u"v1");
    Slot<SetTextFn>(prop, 6)(prop, VXString(T(u"v2")));
    // lock() still succeeds here because the proxy has not been disposed yet.
    EXPECT_EQ(Text(weak.lock()->value), u"v2");
    Slot<DisposeFn>(prop, 0)(prop);
    EXPECT_TRUE(weak.expired()) << "Dispose must end the proxy and its handle";
}

// Both directions use one table: 0..21 keep their number, anything else becomes 0.
TEST_F(DAVPropertyCppPrxyTest, TypesConvertByNumberInBothDirections) {
    // Each row is a raw input and the number expected after conversion. For example, 22 and -1
    // both come out as 0, while 21 keeps its number.
    const struct {
        std::int32_t in;
        std::int32_t out;
    } rows[] = {{0, 0}, {1, 1}, {12, 12}, {21, 21}, {22, 0}, {-1, 0}, {0x7fffffff, 0}};
    for (const auto& row : rows) {
        // The native-to-core direction: the script records the core factory call with the
        // converted number, so 22 is expected as CreateProperty(0).
        IDAVProperty* made = CreateDAVProperty(static_cast<DAVPropertyTypes>(row.in));
        EXPECT_EQ(Script().CallsOf("VXDAVPropertyFactory.CreateProperty").back(),
                  "VXDAVPropertyFactory.CreateProperty(" + std::to_string(row.out) + ")");
        // Each wrapper the factory makes is disposed so that the loop leaves nothing behind.
        made->Dispose();

        auto core = vxrt::New<FakeDAVProperty>();
        // The core-to-native direction uses the same rows, with a stack wrapper over a fake of the
        // raw type.
        core->type = static_cast<Core::VXDAVPropertyTypes>(row.in);
        DAVPropertyCppPrxy wrapper(core);
        EXPECT_EQ(static_cast<std::int32_t>(wrapper.GetType()), row.out) << row.in;
    }
}

TEST_F(DAVPropertyCppPrxyTest, TextsCrossInBothDirections) {
    auto core = vxrt::New<FakeDAVProperty>();
    core->xmlName = vxrt::String(u"getcontenttype");
    // An empty vxrt::String here is null, which is distinct from String::Empty on the next line.
    core->xmlNamespace = vxrt::String();  // null in the core
    core->value = vxrt::String::Empty();
    DAVPropertyCppPrxy prop(core);

    EXPECT_EQ(Text(prop.GetName()), u"getcontenttype");
    EXPECT_EQ(Text(prop.GetXmlNamespace()), std::nullopt) << "null gives a string without text";
    EXPECT_EQ(Text(prop.GetValue()), u"") << "empty stays empty, not without text";

    // A default VXString carries no text.
    prop.SetValue(VXString());
    EXPECT_EQ(Text(core->value), u"") << "a string without text reaches the core as empty";
    prop.SetCustomName(VXString(T(u"author")), VXString(T(u"urn:x")));
    // The script quotes the arguments in the order they reach the core, name first.
    EXPECT_EQ(Script().CallsOf("IVXDAVProperty.SetCustomName"),
              std::vector<std::string>{"IVXDAVProperty.SetCustomName(\"author\",\"urn:x\")"});
}

TEST_F(DAVPropertyCppPrxyTest, CoreFailuresArriveAsVXExceptionAndLeaveTheWrapperUsable) {
    const struct {
        const char* member;
        std::function<void(IDAVProperty&)> call;
    } rows[] = {
        {"IVXDAVProperty.get_Type", [](IDAVProperty& p) { p.GetType(); }},
        {"IVXDAVProperty.get_XmlName", [](IDAVProperty& p) { p.GetName(); }},
        {"IVXDAVProperty.get_XmlNamespace", [](IDAVProperty& p) { p.GetXmlNamespace(); }},
        {"IVXDAVProperty.SetCustomName",
         [](IDAVProperty& p) { p.SetCustomName(VXString(T(u"n")), VXString(T(u"s"))); }},
        {"IVXDAVProperty.get_Value", [](IDAVProperty& p) { p.GetValue(); }},
        {"IVXDAVProperty.set_Value", [](IDAVProperty& p) { p.SetValue(VXString(T(u"v"))); }},
    };
    auto core = vxrt::New<FakeDAVProperty>();
    // A single wrapper serves every row, so each row also shows that the failures of earlier rows
    // did not leave it broken.
    DAVPropertyCppPrxy prop(core);
    for (const auto& row : rows) {
        // Scripted failures are used up one per call in the order they were set: the core
        // exception first, then the runtime one, and after that the call succeeds.
        Script().FailWithCoreException(row.member, 5, u"unreachable");
        Script().FailWithRuntimeException(row.member, u"broken");
        try {
            row.call(prop);
            ADD_FAILURE() << row.member << " did not fail";
        } catch (const VXException& e) {
            // The core's code set above must arrive mapped to DeviceUnreachable with its text
            // unchanged.
            EXPECT_EQ(e.GetCode(), VXErrorCode::DeviceUnreachable) << row.member;
            EXPECT_EQ(Text(e.GetDescription()), u"unreachable") << row.member;
        }
        try {
            row.call(prop);
            ADD_FAILURE() << row.member << " did not fail";
        } catch (const VXException& e) {
            // A runtime exception carries no device code, so it arrives as Unknown with its
            // message as the description.
            EXPECT_EQ(e.GetCode(), VXErrorCode::Unknown) << row.member;
            EXPECT_EQ(Text(e.GetDescription()), u"broken") << row.member;
        }
        EXPECT_NO_THROW(row.call(prop)) << row.member << " unusable after a failure";
    }
}

// Over a null core, every member throws Unknown. This differs from the resource wrapper, which
// answers with defaults.
TEST_F(DAVPropertyCppPrxyTest, WrapperOverNoCorePropertyAnswersCode0) {
    const std::vector<std::function<void(IDAVProperty&)>> calls = {
        [](IDAVProperty& p) { p.GetType(); },
        [](IDAVProperty& p) { p.GetName(); },
        [](IDAVProperty& p) { p.GetXmlNamespace(); },
        [](IDAVProperty& p) { p.SetCustomName(VXString(), VXString()); },
        [](IDAVProperty& p) { p.GetValue(); },
        [](IDAVProperty& p) { p.SetValue(VXString()); },
    };
    DAVPropertyCppPrxy prop(vxrt::Ref<Core::IVXDAVProperty>{});
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i](prop);
            ADD_FAILURE() << "call " << i << " did not fail";
        } catch (const VXException& e) {
            EXPECT_EQ(e.GetCode(), VXErrorCode::Unknown) << "call " << i;
        }
    }
}

TEST_F(DAVPropertyCppPrxyTest, CustomFactoryPassesNameThenNamespaceAndTakesNullAsEmpty) {
    // T gives raw text; the factory must pass the name before the namespace.
    IDAVProperty* prop = CreateDAVCustomProperty(T(u"rating"), T(u"urn:stars"));
    EXPECT_EQ(Text(prop->GetName()), u"rating");
    EXPECT_EQ(Text(prop->GetXmlNamespace()), u"urn:stars");
    prop->Dispose();

    // Null pointers must reach the core factory as two empty strings, as the recorded call shows.
    prop = CreateDAVCustomProperty(nullptr, nullptr);
    EXPECT_EQ(Script().CallsOf("VXDAVPropertyFactory.CreateCustomProperty").back(),
              "VXDAVPropertyFactory.CreateCustomProperty(\"\",\"\")");
    prop->Dispose();
}

// Dispose drops the wrapper's handle and nothing else: no call reaches the core property.
TEST_F(DAVPropertyCppPrxyTest, DisposeReleasesTheCorePropertyWithoutCallingIt) {
    // TakeMade drops the fixture's handle, so the wrapper holds the last one.
    IDAVProperty* prop = CreateDAVProperty(DAVPropertyTypes::DisplayName);
    std::weak_ptr<FakeDAVProperty> core = TakeMade();
    ASSERT_FALSE(core.expired());
    // Clearing the calls keeps the factory call out of the check that follows.
    Script().ClearCalls();
    prop->Dispose();
    EXPECT_TRUE(core.expired());
    EXPECT_TRUE(Script().Calls().empty());
}

// A failed creation throws VXException and leaves nothing allocated (LeakSanitizer and the
// fixture's allocator count watch the wrapper and the copied names).
TEST_F(DAVPropertyCppPrxyTest, FailedCreationThrowsAndLeavesNothingBehind) {
    // The core's code set here is expected back as InvalidArgument.
    Script().FailWithCoreException("VXDAVPropertyFactory.CreateProperty", 1, u"bad type");
    try {
        CreateDAVProperty(DAVPropertyTypes::Owner);
        ADD_FAILURE() << "no exception";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::InvalidArgument);
        EXPECT_EQ(Text(e.GetDescription()), u"bad type");
    }

    // A runtime failure from the custom factory must also surface as VXException.
    Script().FailWithRuntimeException("VXDAVPropertyFactory.CreateCustomProperty", u"no memory");
    EXPECT_THROW(CreateDAVCustomProperty(T(u"a"), T(u"b")), VXException);

    // Copying the second name fails: the first copy is freed and the core is not asked.
    Foundation::ModuleAllocator::FailAfter(1);
    try {
        CreateDAVCustomProperty(T(u"a"), T(u"b"));
        ADD_FAILURE() << "no exception";
    } catch (const VXException& e) {
        // An allocation failure has no core code, so it arrives as Unknown.
        EXPECT_EQ(e.GetCode(), VXErrorCode::Unknown);
    }
    // The single recorded call is the scripted failure above; the allocation-failure attempt never
    // reached the core.
    EXPECT_EQ(Script().CountOf("VXDAVPropertyFactory.CreateCustomProperty"), 1);
    // Neither factory lambda produced a core property in this test.
    EXPECT_TRUE(m_made.IsNull());
}

}  // namespace
}  // namespace Vixora

// Tests of DAVResourceCppPrxy: core DAV resources, their properties and children as a native
// caller walks them.
#include "dav_client/DAVResourceCppPrxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "api/IDAVResource.h"
#include "api/VXException.h"
#include "runtime/Ref.h"
#include "tests/fakecore/FakeDAVProperty.h"
#include "tests/fakecore/FakeDAVResource.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/RawVTable.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using DAVClient::DAVResourceCppPrxy;
using FakeCore::FakeDAVProperty;
using FakeCore::FakeDAVResource;
using Testing::Slot;
using Testing::T;
using Testing::Text;

using CoreProperties = vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>;
using CoreResources = vxrt::Array<vxrt::Ref<Core::IDAVResource>>;

// As with properties, the interface leaves ending to its Dispose slot, and the proxy adds a
// virtual destructor.
static_assert(!std::has_virtual_destructor_v<IDAVResource>);
static_assert(std::has_virtual_destructor_v<DAVResourceCppPrxy>);

// This makes a fake resource with only its URI set; every other field keeps the fake's default.
vxrt::Ref<FakeDAVResource> CoreResource(const char16_t* uri) {
    auto r = vxrt::New<FakeDAVResource>();
    r->uri = vxrt::String(uri);
    return r;
}

// This makes a fake property with only its value set.
vxrt::Ref<FakeDAVProperty> CoreProperty(const char16_t* value) {
    auto p = vxrt::New<FakeDAVProperty>();
    p->value = vxrt::String(value);
    return p;
}

// No setup beyond the shared bridge fixture is needed.
class DAVResourceCppPrxyTest : public Testing::BridgeTest {};

TEST_F(DAVResourceCppPrxyTest, SlotsFollowThePublishedOrder) {
    auto core = CoreResource(u"/music");
    core->isFolder = true;
    core->utcResponseTime = vxrt::String(u"2024-05-01T10:00:00Z");
    core->properties = {CoreProperty(u"p")};
    core->childNodes = {CoreResource(u"/music/a"), CoreResource(u"/music/b")};
    std::weak_ptr<FakeDAVResource> weak = core.Shared();
    IDAVResource* res = new DAVResourceCppPrxy(core);
    // After this reset the proxy holds the only handle, so weak expires only when the proxy is
    // disposed.
    core.Reset();

    using IsFolderFn = bool(VX_STDCALL*)(IDAVResource*);
    using GetTextFn = VXString(VX_STDCALL*)(IDAVResource*);
    using GetPropertiesFn = VXArray<IDAVProperty*>(VX_STDCALL*)(IDAVResource*);
    using GetChildrenFn = VXArray<IDAVResource*>(VX_STDCALL*)(IDAVResource*);
    using DisposeFn = void(VX_STDCALL*)(IDAVResource*);

    // Slots go 0 Dispose, 1 IsFolder, 2 GetURI, 3 GetProperties, 4 GetChildNodes, 5
    // GetUTCResponseTime, each called through a raw stdcall pointer.
    EXPECT_TRUE(Slot<IsFolderFn>(res, 1)(res));
    EXPECT_EQ(Text(Slot<GetTextFn>(res, 2)(res)), u"/music");
    EXPECT_EQ(Slot<GetPropertiesFn>(res, 3)(res).GetCount(), 1);
    EXPECT_EQ(Slot<GetChildrenFn>(res, 4)(res).GetCount(), 2);
    EXPECT_EQ(Text(Slot<GetTextFn>(res, 5)(res)), u"2024-05-01T10:00:00Z");
    Slot<DisposeFn>(res, 0)(res);
    EXPECT_TRUE(weak.expired());
}

TEST_F(DAVResourceCppPrxyTest, WrapperOverNoCoreResourceAnswersWithoutFailing) {
    // An empty Ref stands for no core resource; every getter must return a default rather than
    // throw.
    DAVResourceCppPrxy res(vxrt::Ref<Core::IDAVResource>{});
    EXPECT_FALSE(res.IsFolder());
    EXPECT_EQ(Text(res.GetURI()), std::nullopt);
    EXPECT_EQ(Text(res.GetUTCResponseTime()), std::nullopt);
    EXPECT_EQ(res.GetProperties().GetCount(), 0);
    EXPECT_EQ(res.GetChildNodes().GetCount(), 0);
}

TEST_F(DAVResourceCppPrxyTest, NullCoreTextsGiveStringsWithoutText) {
    auto core = vxrt::New<FakeDAVResource>();  // uri and response time are null
    DAVResourceCppPrxy res(core);
    EXPECT_FALSE(res.IsFolder());
    EXPECT_EQ(Text(res.GetURI()), std::nullopt);
    EXPECT_EQ(Text(res.GetUTCResponseTime()), std::nullopt);
}

TEST_F(DAVResourceCppPrxyTest, NullAndEmptyCoreListsGiveEmptyArrays) {
    // The loop covers two cases: null lists (left unset) and lists of length zero. Both must give
    // empty arrays.
    for (const bool null : {true, false}) {
        auto core = CoreResource(u"/r");
        if (!null) {
            core->properties = CoreProperties::New(0);
            core->childNodes = CoreResources::New(0);
        }
        DAVResourceCppPrxy res(core);
        EXPECT_EQ(res.GetProperties().GetCount(), 0) << "null=" << null;
        EXPECT_EQ(res.GetChildNodes().GetCount(), 0) << "null=" << null;
    }
}

TEST_F(DAVResourceCppPrxyTest, ChildrenComeInCoreOrderAndCanBeWalked) {
    auto a = CoreResource(u"/a");
    a->isFolder = true;
    a->childNodes = {CoreResource(u"/a/x")};
    a->properties = {CoreProperty(u"42")};
    auto root = CoreResource(u"/");
    // A null element of the core list becomes a wrapper over no resource.
    root->childNodes = {a, CoreResource(u"/b"), vxrt::Ref<Core::IDAVResource>()};
    // After this reset, root's child list holds the only handle on a.
    a.Reset();
    IDAVResource* res = new DAVResourceCppPrxy(root);

    // Each element wraps the core child at the same index.
    const VXArray<IDAVResource*> children = res->GetChildNodes();
    ASSERT_EQ(children.GetCount(), 3);
    EXPECT_EQ(Text(children[0]->GetURI()), u"/a");
    EXPECT_EQ(Text(children[1]->GetURI()), u"/b");
    // The null third element still yields a wrapper; its URI has no text.
    EXPECT_EQ(Text(children[2]->GetURI()), std::nullopt);
    EXPECT_TRUE(children[0]->IsFolder());

    // Children are themselves wrappers, so the walk continues one level down and across to their
    // properties.
    const VXArray<IDAVResource*> grandchildren = children[0]->GetChildNodes();
    ASSERT_EQ(grandchildren.GetCount(), 1);
    EXPECT_EQ(Text(grandchildren[0]->GetURI()), u"/a/x");
    const VXArray<IDAVProperty*> props = children[0]->GetProperties();
    ASSERT_EQ(props.GetCount(), 1);
    EXPECT_EQ(Text(props[0]->GetValue()), u"42");
    // The root is disposed while the local arrays still hold their element wrappers; the next test
    // shows that this is allowed.
    res->Dispose();
}

// Arrays do not depend on the resource wrapper nor on each other, and releasing the last copy
// ends each element wrapper once (LeakSanitizer sees a missed one, AddressSanitizer a second).
TEST_F(DAVResourceCppPrxyTest, ArraysAreIndependentOfTheWrapperAndOfEachOther) {
    auto child = CoreResource(u"/r/c");
    std::weak_ptr<FakeDAVResource> childCore = child.Shared();
    auto root = CoreResource(u"/r");
    root->properties = {CoreProperty(u"v")};
    root->childNodes = {child};
    child.Reset();
    IDAVResource* res = new DAVResourceCppPrxy(root);
    // From here on, the core tree is held only through the resource wrapper.
    root.Reset();

    // The first array is kept on the heap so that it can be released partway through the test.
    auto first = std::make_unique<VXArray<IDAVProperty*>>(res->GetProperties());
    const VXArray<IDAVProperty*> second = res->GetProperties();
    // Each GetProperties call makes its own element wrappers, so the two arrays hold different
    // pointers.
    EXPECT_NE((*first)[0], second[0]);
    first.reset();
    // Releasing the first array must not end the second array's wrapper.
    EXPECT_EQ(Text(second[0]->GetValue()), u"v");

    auto children = std::make_unique<VXArray<IDAVResource*>>(res->GetChildNodes());
    // The copy shares its elements with the original, so dropping the original must leave them
    // alive.
    auto copy = std::make_unique<VXArray<IDAVResource*>>(*children);
    children.reset();
    res->Dispose();
    EXPECT_EQ(Text((*copy)[0]->GetURI()), u"/r/c") << "children outlive the resource wrapper";
    // The copy's child wrapper still holds the core child.
    EXPECT_FALSE(childCore.expired());
    copy.reset();
    EXPECT_TRUE(childCore.expired()) << "the last copy of the array ends its child wrappers";
}

TEST_F(DAVResourceCppPrxyTest, CoreFailuresArriveAsVXException) {
    const struct {
        const char* member;
        std::function<void(IDAVResource&)> call;
    } rows[] = {
        {"IDAVResource.get_IsFolder", [](IDAVResource& r) { r.IsFolder(); }},
        {"IDAVResource.get_URI", [](IDAVResource& r) { r.GetURI(); }},
        {"IDAVResource.get_Properties", [](IDAVResource& r) { r.GetProperties(); }},
        {"IDAVResource.get_ChildNodes", [](IDAVResource& r) { r.GetChildNodes(); }},
        {"IDAVResource.get_UTCResponseTime", [](IDAVResource& r) { r.GetUTCResponseTime(); }},
    };
    // One wrapper serves every row, so each row also checks that it stays usable after failures.
    DAVResourceCppPrxy res(CoreResource(u"/r"));
    for (const auto& row : rows) {
        // The core's code set here is expected back as IOError, with its text as the description.
        Script().FailWithCoreException(row.member, 8, u"disk");
        try {
            row.call(res);
            ADD_FAILURE() << row.member << " did not fail";
        } catch (const VXException& e) {
            EXPECT_EQ(e.GetCode(), VXErrorCode::IOError) << row.member;
            EXPECT_EQ(Text(e.GetDescription()), u"disk") << row.member;
        }
        // The single scripted failure is used up, so the same call now succeeds.
        EXPECT_NO_THROW(row.call(res)) << row.member << " unusable after a failure";
    }
}

}  // namespace
}  // namespace Vixora

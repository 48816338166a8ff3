// Tests of DAVResourceNetPrxy: a host's DAV resource, its properties and children as the core
// reads them, and who ends each native object.
#include "dav_host/DAVResourceNetPrxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/VXException.h"
#include "core/VXCoreException.h"
#include "runtime/Exception.h"
#include "runtime/Ref.h"
#include "tests/dav_host/DAVHostTest.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using DAVHost::DAVResourceNetPrxy;
using Testing::HostArray;
using Testing::HostDAVProperty;
using Testing::HostDAVResource;
using Testing::NewResource;
using Testing::T;
using Testing::Text;

using CoreProperties = vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>;
using CoreResources = vxrt::Array<vxrt::Ref<Core::IDAVResource>>;

// The returned property carries no owner yet; whoever stores it, here a HostArray container, ends
// it.
HostDAVProperty* NewProperty(const char16_t* value) {
    auto* p = new HostDAVProperty();
    p->value = VXString(T(value));
    return p;
}

// Disposes every element proxy of a core array, as the core does when it is done with them.
template <class CoreI>
void DisposeAll(const vxrt::Array<vxrt::Ref<CoreI>>& items) {
    // For an empty array, nothing is disposed. Element proxies must be reached through
    // IDisposable, since the core interfaces do not expose Dispose.
    for (std::int32_t i = 0; i < items.Length(); ++i) {
        items[i].template As<vxrt::IDisposable>()->Dispose();
    }
}

class DAVResourceNetPrxyTest : public Testing::DAVHostTest {};

TEST_F(DAVResourceNetPrxyTest, GettersForwardAndNoTextReadsAsEmpty) {
    auto* res = NewResource(u"/docs/a.txt");
    res->folder = true;
    // res->responseTime holds no text.
    auto proxy = vxrt::New<DAVResourceNetPrxy>(res, true);
    EXPECT_TRUE(proxy->get_IsFolder());
    EXPECT_EQ(Text(proxy->get_URI()), u"/docs/a.txt");
    // A null responseTime reads as an empty core string, as with property texts.
    EXPECT_EQ(Text(proxy->get_UTCResponseTime()), u"");
    proxy->Dispose();
    // The owning proxy's Dispose ends the resource exactly once.
    EXPECT_EQ(ResourceDisposals(), 1);
}

TEST_F(DAVResourceNetPrxyTest, EverySetterIsRefusedWithCode9WithoutNativeCall) {
    const std::vector<std::function<void(DAVResourceNetPrxy&)>> setters = {
        [](DAVResourceNetPrxy& r) { r.set_IsFolder(true); },
        [](DAVResourceNetPrxy& r) { r.set_URI(vxrt::String(u"/x")); },
        [](DAVResourceNetPrxy& r) { r.set_UTCResponseTime(vxrt::String(u"now")); },
        [](DAVResourceNetPrxy& r) { r.set_Properties(CoreProperties::New(0)); },
        [](DAVResourceNetPrxy& r) { r.set_ChildNodes(CoreResources()); },
    };
    auto* res = NewResource(u"/r");
    auto proxy = vxrt::New<DAVResourceNetPrxy>(res, true);
    for (std::size_t i = 0; i < setters.size(); ++i) {
        try {
            setters[i](*proxy);
            ADD_FAILURE() << "setter " << i << " accepted a change";
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(e.get_Code(), Core::ErrorCode::NotSupported) << "setter " << i;
        }
    }
    // No setter reached the host, not even a getter to compare against.
    EXPECT_TRUE(res->calls.empty());
    proxy->Dispose();
}

TEST_F(DAVResourceNetPrxyTest, ArraysWithoutContainerGiveEmptyCoreArrays) {
    auto proxy = vxrt::New<DAVResourceNetPrxy>(NewResource(u"/empty"), true);
    // With `properties` and `children` unset, the host returns arrays with no container. The proxy
    // must still give non-null, zero-length core arrays.
    const CoreProperties props = proxy->get_Properties();
    const CoreResources children = proxy->get_ChildNodes();
    ASSERT_FALSE(props.IsNull());
    ASSERT_FALSE(children.IsNull());
    EXPECT_EQ(props.Length(), 0);
    EXPECT_EQ(children.Length(), 0);
    proxy->Dispose();
}

TEST_F(DAVResourceNetPrxyTest, ChildrenKeepTheNativeOrderAndHaveTheirOwnChildren) {
    auto* root = NewResource(u"/");
    root->folder = true;
    // Builds a tree: /a has one child and one property of its own; /b and /c have neither.
    root->children = [] {
        auto* a = NewResource(u"/a");
        a->folder = true;
        a->children = [] { return HostArray<IDAVResource>({NewResource(u"/a/x")}); };
        a->properties = [] { return HostArray<IDAVProperty>({NewProperty(u"a-prop")}); };
        return HostArray<IDAVResource>({a, NewResource(u"/b"), NewResource(u"/c")});
    };
    auto proxy = vxrt::New<DAVResourceNetPrxy>(root, true);

    const CoreResources children = proxy->get_ChildNodes();
    ASSERT_EQ(children.Length(), 3);
    EXPECT_EQ(Text(children[0]->get_URI()), u"/a");
    EXPECT_EQ(Text(children[1]->get_URI()), u"/b");
    EXPECT_EQ(Text(children[2]->get_URI()), u"/c");
    EXPECT_TRUE(children[0]->get_IsFolder());

    // Reading through a child proxy makes that child's own native call, so depth is followed one
    // read at a time.
    const CoreResources grandchildren = children[0]->get_ChildNodes();
    ASSERT_EQ(grandchildren.Length(), 1);
    EXPECT_EQ(Text(grandchildren[0]->get_URI()), u"/a/x");
    const CoreProperties props = children[0]->get_Properties();
    ASSERT_EQ(props.Length(), 1);
    EXPECT_EQ(Text(props[0]->get_Value()), u"a-prop");

    // Each array's elements end only when its last element proxy goes. All three arrays are
    // emptied of proxies before the counts are taken.
    DisposeAll(props);
    DisposeAll(grandchildren);
    DisposeAll(children);
    proxy->Dispose();
    EXPECT_EQ(ResourceDisposals(), 5);  // root, three children, one grandchild
    EXPECT_EQ(PropertyDisposals(), 1);
}

TEST_F(DAVResourceNetPrxyTest, TwoReadsGiveDistinctProxiesOverTheirOwnElements) {
    auto* res = NewResource(u"/r");
    int call = 0;
    // The counter makes the two reads return different values, so the test can tell which array a
    // proxy came from.
    res->properties = [&call] {
        ++call;
        return HostArray<IDAVProperty>({NewProperty(call == 1 ? u"first" : u"second")});
    };
    auto proxy = vxrt::New<DAVResourceNetPrxy>(res, true);
    const CoreProperties first = proxy->get_Properties();
    const CoreProperties second = proxy->get_Properties();
    ASSERT_EQ(first.Length(), 1);
    ASSERT_EQ(second.Length(), 1);
    // Each read wraps its own native array in new proxies, never the ones from an earlier read.
    EXPECT_FALSE(first[0] == second[0]);
    EXPECT_EQ(Text(first[0]->get_Value()), u"first");
    EXPECT_EQ(Text(second[0]->get_Value()), u"second");

    DisposeAll(first);  // ends the first native array and its element only
    // Only the first array's element ended; the second array's proxy still reads its own value.
    EXPECT_EQ(PropertyDisposals(), 1);
    EXPECT_EQ(Text(second[0]->get_Value()), u"second");
    DisposeAll(second);
    proxy->Dispose();
    EXPECT_EQ(PropertyDisposals(), 2);
}

// The host returns a new array on each call and keeps no copy of it: the element proxies alone
// keep the elements alive, and the container disposes each element once, after the last proxy.
TEST_F(DAVResourceNetPrxyTest, ElementsOfAnArrayTheHostDroppedLiveUntilTheLastProxyEnds) {
    auto* res = NewResource(u"/r");
    res->properties = [] {
        return HostArray<IDAVProperty>(
            {NewProperty(u"p0"), NewProperty(u"p1"), NewProperty(u"p2")});
    };
    auto proxy = vxrt::New<DAVResourceNetPrxy>(res, true);
    const CoreProperties props = proxy->get_Properties();
    proxy->Dispose();  // the resource goes; the properties do not depend on it
    EXPECT_EQ(ResourceDisposals(), 1);

    ASSERT_EQ(props.Length(), 3);
    EXPECT_EQ(Text(props[0]->get_Value()), u"p0");
    EXPECT_EQ(Text(props[2]->get_Value()), u"p2");

    props[0].As<vxrt::IDisposable>()->Dispose();
    props[1].As<vxrt::IDisposable>()->Dispose();
    EXPECT_EQ(PropertyDisposals(), 0) << "an element proxy never disposes its element";
    EXPECT_EQ(Text(props[2]->get_Value()), u"p2");
    props[2].As<vxrt::IDisposable>()->Dispose();
    // Disposing the last proxy ends all three elements at once: the count goes from 0 to 3.
    EXPECT_EQ(PropertyDisposals(), 3);
}

// The host keeps the array it returns: the elements outlive every proxy and end with the host's
// last handle. A proxy that the core drops without Dispose also lets its handle go.
TEST_F(DAVResourceNetPrxyTest, ElementsOfAnArrayTheHostKeepsEndWithTheHostsLastHandle) {
    // `kept` is a host-side handle to the container, held outside any proxy.
    auto* kept = new VXArray<IDAVResource*>(HostArray<IDAVResource>({NewResource(u"/k")}));
    auto* res = NewResource(u"/r");
    // Each read hands out a copy of that VXArray, which is one more handle to the same container.
    res->children = [kept] { return *kept; };
    auto proxy = vxrt::New<DAVResourceNetPrxy>(res, true);
    {
        const CoreResources children = proxy->get_ChildNodes();
        EXPECT_EQ(Text(children[0]->get_URI()), u"/k");
    }  // dropped without Dispose
    // A second read gets new proxies over the same kept element. Disposing them must not end it
    // while `kept` still holds the container.
    CoreResources again = proxy->get_ChildNodes();
    DisposeAll(again);
    proxy->Dispose();
    EXPECT_EQ(ResourceDisposals(), 1) << "only the resource itself";
    EXPECT_EQ(Text((*kept)[0]->GetURI()), u"/k");
    // Deleting `kept` drops the last handle, and the container then disposes /k: the count goes
    // from 1 to 2.
    delete kept;
    EXPECT_EQ(ResourceDisposals(), 2);
}

TEST_F(DAVResourceNetPrxyTest, NativeFailuresPassUntranslated) {
    auto* res = NewResource(u"/r");
    // Every member but Dispose now throws NotFound inside the host.
    res->onCall = [] { throw VXException(VXErrorCode::NotFound, T(u"gone")); };
    auto proxy = vxrt::New<DAVResourceNetPrxy>(res, true);
    try {
        proxy->get_URI();
        ADD_FAILURE() << "no exception";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::NotFound);
        EXPECT_EQ(Text(e.GetDescription()), u"gone");
    }
    // Array and bool getters also pass the host's exception through unchanged.
    EXPECT_THROW(proxy->get_ChildNodes(), VXException);
    EXPECT_THROW(proxy->get_IsFolder(), VXException);
    proxy->Dispose();
    // Dispose skips onCall in the host, so the owning proxy still ends the resource.
    EXPECT_EQ(ResourceDisposals(), 1);
}

TEST_F(DAVResourceNetPrxyTest, OwnershipNullAndDisposedResources) {
    auto* borrowed = NewResource(u"/borrowed");
    auto notOwning = vxrt::New<DAVResourceNetPrxy>(borrowed, false);
    // A borrowing proxy's Dispose ends nothing, yet it marks the proxy disposed, as the next line
    // expects.
    notOwning->Dispose();
    EXPECT_EQ(ResourceDisposals(), 0);
    EXPECT_THROW(notOwning->get_IsFolder(), vxrt::ObjectDisposedException);

    auto owning = vxrt::New<DAVResourceNetPrxy>(NewResource(u"/owned"), true);
    owning->Dispose();
    // Repeating Dispose on an owning proxy ends the resource only once.
    owning->Dispose();
    EXPECT_EQ(ResourceDisposals(), 1);

    auto overNull = vxrt::New<DAVResourceNetPrxy>(nullptr, true);
    EXPECT_THROW(overNull->get_IsFolder(), vxrt::NullReferenceException);
    EXPECT_THROW(overNull->get_URI(), vxrt::NullReferenceException);
    EXPECT_THROW(overNull->get_UTCResponseTime(), vxrt::NullReferenceException);
    EXPECT_THROW(overNull->get_Properties(), vxrt::NullReferenceException);
    EXPECT_THROW(overNull->get_ChildNodes(), vxrt::NullReferenceException);
    // A proxy over null owns nothing, so its Dispose leaves the count at 1.
    overNull->Dispose();
    EXPECT_EQ(ResourceDisposals(), 1);
    // The borrowed resource stays the test's to end.
    borrowed->Dispose();
}

}  // namespace
}  // namespace Vixora

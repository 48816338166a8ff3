// Tests of DAVPropertyNetPrxy: a host's DAV property as the core reads and writes it.
#include "dav_host/DAVPropertyNetPrxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/VXException.h"
#include "foundation/ModuleAllocator.h"
#include "runtime/Exception.h"
#include "runtime/Ref.h"
#include "tests/dav_host/DAVHostTest.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Core::VXDAVPropertyTypes;
using DAVHost::DAVPropertyNetPrxy;
using Testing::HostDAVProperty;
using Testing::T;
using Testing::Text;

class DAVPropertyNetPrxyTest : public Testing::DAVHostTest {
protected:
    // A host property owned by a new proxy, which the test disposes.
    vxrt::Ref<DAVPropertyNetPrxy> Owning(HostDAVProperty*& prop) {
        // Hands the new property out through `prop` so the test can set and read its fields
        // directly. The `true` flag makes the proxy the owner, so the test ends it with
        // proxy->Dispose() and never with prop->Dispose().
        prop = new HostDAVProperty();
        return vxrt::New<DAVPropertyNetPrxy>(prop, true);
    }
};

// Native values 0 to 21 must reach the core as the same number. The rows 22, -1 and 1000 check
// that anything outside that range reads as core 0, which the test name calls Custom.
TEST_F(DAVPropertyNetPrxyTest, TypesConvertByNumberAndUnknownOnesBecomeCustom) {
    const struct {
        std::int32_t native;
        std::int32_t core;
    } rows[] = {{0, 0}, {1, 1}, {9, 9}, {21, 21}, {22, 0}, {-1, 0}, {1000, 0}};
    HostDAVProperty* prop = nullptr;
    auto proxy = Owning(prop);
    for (const auto& row : rows) {
        // Writes the field directly, out-of-range values included, so no native setter is
        // involved; only get_Type reads it.
        prop->type = static_cast<DAVPropertyTypes>(row.native);
        // Streaming `row.native` names the failing row, since the loop reuses one proxy for all
        // rows.
        EXPECT_EQ(static_cast<std::int32_t>(proxy->get_Type()), row.core) << row.native;
    }
    proxy->Dispose();
}

TEST_F(DAVPropertyNetPrxyTest, TextsReachTheCoreAndNoTextReadsAsEmpty) {
    HostDAVProperty* prop = nullptr;
    auto proxy = Owning(prop);
    prop->name = VXString(T(u"getetag"));
    prop->value = VXString(T(u"\"42\""));
    // prop->xmlNamespace holds no text.
    EXPECT_EQ(Text(proxy->get_XmlName()), u"getetag");
    // The default VXString holds no buffer; the proxy must turn that into an empty core string,
    // not a null one.
    EXPECT_EQ(Text(proxy->get_XmlNamespace()), u"");
    EXPECT_EQ(Text(proxy->get_Value()), u"\"42\"");
    // Each getter makes exactly one native call, in the order read, so nothing is cached between
    // reads.
    EXPECT_EQ(prop->calls, (std::vector<std::string>{"GetName", "GetXmlNamespace", "GetValue"}));
    proxy->Dispose();
}

TEST_F(DAVPropertyNetPrxyTest, SettersPassTextsInOrderAndEmptyTextAsTerminatorOnly) {
    HostDAVProperty* prop = nullptr;
    auto proxy = Owning(prop);

    // Both texts travel in the single native SetCustomName call, name first, then namespace.
    proxy->SetCustomName(vxrt::String(u"author"), vxrt::String(u"urn:x"));
    EXPECT_EQ(Text(prop->name), u"author");
    EXPECT_EQ(Text(prop->xmlNamespace), u"urn:x");

    proxy->set_Value(vxrt::String::Empty());
    // An empty core string must arrive as a buffer whose first character is the terminator. This
    // differs from a null core string, which the next test shows is refused.
    ASSERT_NE(prop->value.get(), nullptr) << "the empty value must arrive with a buffer";
    EXPECT_EQ(prop->value.get()[0], 0);

    proxy->set_Value(vxrt::String(u"Ann"));
    EXPECT_EQ(Text(prop->value), u"Ann");
    // The empty value still costs one native SetValue, like any other value.
    EXPECT_EQ(prop->calls, (std::vector<std::string>{"SetCustomName", "SetValue", "SetValue"}));
    proxy->Dispose();
}

TEST_F(DAVPropertyNetPrxyTest, NullCoreStringIsRefusedBeforeAnyNativeCall) {
    // Each row puts a default-constructed, null vxrt::String in a different argument position.
    const std::vector<std::function<void(DAVPropertyNetPrxy&)>> calls = {
        [](DAVPropertyNetPrxy& p) { p.set_Value(vxrt::String()); },
        [](DAVPropertyNetPrxy& p) { p.SetCustomName(vxrt::String(), vxrt::String(u"ns")); },
        [](DAVPropertyNetPrxy& p) { p.SetCustomName(vxrt::String(u"n"), vxrt::String()); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        HostDAVProperty* prop = nullptr;
        // A fresh property for each row keeps its call log empty until the proxy touches it.
        auto proxy = Owning(prop);
        EXPECT_THROW(calls[i](*proxy), vxrt::NullReferenceException) << "row " << i;
        // An empty log proves the null check runs before the native call, not inside the host.
        EXPECT_TRUE(prop->calls.empty()) << "row " << i;
        proxy->Dispose();
    }
}

TEST_F(DAVPropertyNetPrxyTest, NativeFailuresPassUntranslatedAndFreeTheirStrings) {
    HostDAVProperty* prop = nullptr;
    auto proxy = Owning(prop);
    // The throw happens inside the host member, after Enter has logged the call.
    prop->onCall = [] { throw VXException(VXErrorCode::AccessDenied, T(u"locked")); };
    try {
        proxy->set_Value(vxrt::String(u"x"));
        ADD_FAILURE() << "no exception";
    } catch (const VXException& e) {
        // The code and description arrive unchanged, so the proxy neither wraps nor translates the
        // host's VXException.
        EXPECT_EQ(e.GetCode(), VXErrorCode::AccessDenied);
        EXPECT_EQ(Text(e.GetDescription()), u"locked");
    }
    EXPECT_THROW(proxy->SetCustomName(vxrt::String(u"a"), vxrt::String(u"b")), VXException);

    // Exceptions that are not VXException also pass through as they are.
    prop->onCall = [] { throw std::runtime_error("host failure"); };
    EXPECT_THROW(proxy->get_Value(), std::runtime_error);

    // Once onCall is cleared, the same proxy works again and the property keeps its value, so no
    // earlier failure left state behind.
    prop->onCall = nullptr;
    prop->value = VXString(T(u"still there"));
    EXPECT_EQ(Text(proxy->get_Value()), u"still there");
    proxy->Dispose();
}

// Each setter copies its texts for the host before the one native call. An allocation that fails
// at any of those copies leaves the host's property untouched and frees the copies already made
// (the fixture counts the allocator's blocks). Later failure points lie in the host's own copying,
// whose failure passes as it is; the first point at which nothing fails succeeds.
TEST_F(DAVPropertyNetPrxyTest, AnAllocationFailureBeforeTheNativeCallLeavesTheHostUntouched) {
    const struct {
        const char* name;
        std::function<void(DAVPropertyNetPrxy&)> call;
        const char* nativeCall;
    } rows[] = {
        {"SetCustomName",
         [](DAVPropertyNetPrxy& p) { p.SetCustomName(vxrt::String(u"n"), vxrt::String(u"ns")); },
         "SetCustomName"},
        {"set_Value", [](DAVPropertyNetPrxy& p) { p.set_Value(vxrt::String(u"v")); }, "SetValue"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HostDAVProperty* prop = nullptr;
        auto proxy = Owning(prop);
        int failedBeforeTheHost = 0;
        // `n` rises until the call succeeds; the bound of 16 stops a setter that never succeeds
        // from looping forever.
        for (int n = 0;; ++n) {
            ASSERT_LT(n, 16) << "the call never succeeded";
            // Clearing the log lets the check below see only this attempt's native calls.
            prop->calls.clear();
            Foundation::ModuleAllocator::FailAfter(n);
            try {
                row.call(*proxy);
            } catch (const std::bad_alloc&) {
                // An empty log means the failure came before the host. The failures before the
                // host occur only at the lowest `n`, before any attempt has reached the host, so
                // the fields are still unset.
                if (prop->calls.empty()) {
                    ++failedBeforeTheHost;
                    EXPECT_EQ(prop->name.get(), nullptr) << "failure at allocation " << n;
                    EXPECT_EQ(prop->value.get(), nullptr) << "failure at allocation " << n;
                }
                continue;
            }
            // Disarms the allocator so that Dispose and the next row allocate normally.
            Foundation::ModuleAllocator::FailAfter(-1);
            break;
        }
        // At least one injected failure must have landed before the host, which proves the setter
        // allocates its copies before the native call.
        EXPECT_GT(failedBeforeTheHost, 0);
        // Only the last, successful attempt's log remains: exactly one native call.
        EXPECT_EQ(prop->calls, std::vector<std::string>{row.nativeCall});
        proxy->Dispose();
    }
}

TEST_F(DAVPropertyNetPrxyTest, OnlyAnOwningProxyDisposesTheHostPropertyAndOnlyOnce) {
    for (const bool owning : {true, false}) {
        auto* prop = new HostDAVProperty();
        const int disposalsBefore = PropertyDisposals();
        auto proxy = vxrt::New<DAVPropertyNetPrxy>(prop, owning);
        proxy->Dispose();
        // The second Dispose must be a no-op, and Reset must not dispose again. The count below is
        // 1 for an owning proxy and 0 for a borrowing one.
        proxy->Dispose();
        proxy.Reset();
        EXPECT_EQ(PropertyDisposals() - disposalsBefore, owning ? 1 : 0) << "owning=" << owning;
        if (!owning) {
            // The caller's property is untouched and still the caller's to end.
            EXPECT_TRUE(prop->calls.empty());
            // This disposal comes after the count check, so the loop's figures exclude it.
            prop->Dispose();
        }
    }
}

TEST_F(DAVPropertyNetPrxyTest, DroppingAnOwningProxyWithoutDisposeDisposesNothing) {
    auto* prop = new HostDAVProperty();
    // Releasing the last reference without Dispose leaves the host property alive, so the test
    // must end it itself.
    vxrt::New<DAVPropertyNetPrxy>(prop, true).Reset();
    EXPECT_EQ(PropertyDisposals(), 0);
    prop->Dispose();
}

TEST_F(DAVPropertyNetPrxyTest, NullOrDisposedHostPropertyAnswersWithRuntimeErrorsNeverACrash) {
    const std::vector<std::function<void(DAVPropertyNetPrxy&)>> members = {
        [](DAVPropertyNetPrxy& p) { p.get_Type(); },
        [](DAVPropertyNetPrxy& p) { p.get_XmlName(); },
        [](DAVPropertyNetPrxy& p) { p.get_XmlNamespace(); },
        [](DAVPropertyNetPrxy& p) { p.SetCustomName(vxrt::String(u"n"), vxrt::String(u"ns")); },
        [](DAVPropertyNetPrxy& p) { p.get_Value(); },
        [](DAVPropertyNetPrxy& p) { p.set_Value(vxrt::String(u"v")); },
    };
    // `overNull` wraps a null pointer, and `disposed` wraps a property it has already ended. Every
    // member must raise a distinct runtime exception on each.
    auto overNull = vxrt::New<DAVPropertyNetPrxy>(nullptr, true);
    HostDAVProperty* prop = nullptr;
    auto disposed = Owning(prop);
    disposed->Dispose();
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_THROW(members[i](*overNull), vxrt::NullReferenceException) << "member " << i;
        EXPECT_THROW(members[i](*disposed), vxrt::ObjectDisposedException) << "member " << i;
    }
    overNull->Dispose();  // owns nothing: does nothing
    // Only the property ended by `disposed` is counted; disposing `overNull` adds nothing.
    EXPECT_EQ(PropertyDisposals(), 1);
}

}  // namespace
}  // namespace Vixora

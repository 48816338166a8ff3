// Tests of DAVFileServiceNetPrxy and CreateDAVService: a host's file service as the core calls
// it, what crosses in each direction, who ends it, and how failures are translated.
#include "dav_host/DAVFileServiceNetPrxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/IDAVFileService.h"
#include "api/VXException.h"
#include "core/ErrorCode.h"
#include "core/VXCoreException.h"
#include "runtime/Exception.h"
#include "runtime/IDisposable.h"
#include "runtime/Ref.h"
#include "tests/dav_host/CoreChangeListener.h"
#include "tests/dav_host/DAVHostTest.h"
#include "tests/dav_host/HostFileService.h"
#include "tests/fakecore/FakeDAVProperty.h"
#include "tests/fakecore/FakeVXService.h"
#include "tests/stream/ComStreamDouble.h"
#include "tests/stream/CoreStreamDouble.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using DAVHost::DAVFileServiceNetPrxy;
using Testing::ComStreamDouble;
using Testing::CoreStreamDouble;
using Testing::FailEachAllocation;
using Testing::HostArray;
using Testing::HostDAVProperty;
using Testing::HostDAVResource;
using Testing::HostFileService;
using Testing::T;
using Testing::Text;

using CoreProperties = vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>;
using CoreTypes = vxrt::Array<Core::VXDAVPropertyTypes>;

// Wraps a UTF-16 literal as a core string. Tests that need a null string pass a
// default-constructed vxrt::String instead.
vxrt::String S(const char16_t* text) {
    return vxrt::String(text);
}

// Builds a core type array whose length is exactly the list's size and casts each integer
// unchecked, so rows can pass values such as 22 or -1. An empty list gives a zero-length array,
// not a null one: QueryAdvProperties accepts the first and refuses the second.
CoreTypes Types(std::initializer_list<std::int32_t> numbers) {
    auto types = CoreTypes::New(static_cast<std::int32_t>(numbers.size()));
    std::int32_t i = 0;
    for (const std::int32_t n : numbers) {
        types[i++] = static_cast<Core::VXDAVPropertyTypes>(n);
    }
    return types;
}

// Makes a fake core property that carries only a value. The lending tests compare these values
// with what the host saw, and count handles on the property through Shared().
vxrt::Ref<FakeCore::FakeDAVProperty> CoreProperty(const char16_t* value) {
    auto p = vxrt::New<FakeCore::FakeDAVProperty>();
    p->value = S(value);
    return p;
}

// Copies the handles into a core array in order, so each element holds one more reference to its
// property. Tests take use_count after building the array, which makes that count their baseline.
CoreProperties Properties(const std::vector<vxrt::Ref<FakeCore::FakeDAVProperty>>& items) {
    auto array = CoreProperties::New(static_cast<std::int32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        array[static_cast<std::int32_t>(i)] = items[i];
    }
    return array;
}

// Ends a core object the proxy handed back, through its IDisposable side. It is used on streams,
// resources and properties so that the fixture's live counts return to where they started.
template <class T>
void Dispose(const vxrt::Ref<T>& object) {
    object.template As<vxrt::IDisposable>()->Dispose();
}

// Makes a core stream double over the given bytes. The default is empty, for uploads whose content
// is never read.
vxrt::Ref<CoreStreamDouble> CoreStream(std::vector<std::uint8_t> bytes = {}) {
    return vxrt::New<CoreStreamDouble>(std::move(bytes));
}

// Builds the exception a host throws. The raw code is cast unchecked, so tests can try codes
// outside the enum, such as 200 or -3.
VXException HostFailure(std::int32_t code, const char16_t* description) {
    return VXException(static_cast<VXErrorCode>(code), T(description));
}

// A proxy over a HostFileService owned by the fixture. SetUp records how many stream doubles of
// each kind are alive, and TearDown requires both counts to be back after the proxy is gone.
class DAVFileServiceNetPrxyTest : public Testing::DAVHostTest {
protected:
    void SetUp() override {
        DAVHostTest::SetUp();
        m_coreStreams = CoreStreamDouble::Live();
        m_comStreams = ComStreamDouble::Live();
        // The proxy gets the address of the fixture's own service. TearDown checks that the
        // service's disposals count is still zero.
        proxy = vxrt::New<DAVFileServiceNetPrxy>(&service, false);
    }

    void TearDown() override {
        // The proxy is dropped first, so any stream or service reference it holds is given up
        // before the counts below are compared.
        proxy.Reset();
        EXPECT_EQ(service.disposals, 0) << "the host's service was disposed";
        EXPECT_EQ(CoreStreamDouble::Live(), m_coreStreams) << "a core stream was kept alive";
        EXPECT_EQ(ComStreamDouble::Live(), m_comStreams) << "a host stream was kept alive";
        DAVHostTest::TearDown();
    }

    HostFileService service;
    vxrt::Ref<DAVFileServiceNetPrxy> proxy;

private:
    // Live stream doubles at the start of the test. Each test must end with the same numbers.
    int m_coreStreams = 0;
    int m_comStreams = 0;
};

using Call = std::function<void(DAVFileServiceNetPrxy&)>;

// Every file, folder and property member, as the core calls it, and what the host then sees:
// its slot (the overloads of Browse and SetProperty among them) and its arguments in order.
const struct ForwardRow {
    // Label for SCOPED_TRACE.
    const char* name;
    // Drives one proxy member the way the core would call it.
    Call call;
    // The single log line the host must record. It names the slot and the arguments in order, with
    // bools written as 1 or 0 and null arrays as null.
    std::u16string seen;
} kForwardRows[] = {
    {"DownloadFile", [](auto& p) { Dispose(p.DownloadFile(S(u"/f"), 5, -1)); },
     u"DownloadFile(/f,5,-1)"},
    {"UploadFile", [](auto& p) { p.UploadFile(S(u"/up"), CoreStream()); }, u"UploadFile(/up)"},
    {"UploadPartialFile",
     [](auto& p) { p.UploadPartialFile(S(u"/up"), CoreStream(), 4294967296LL, 7); },
     u"UploadPartialFile(/up,4294967296,7)"},
    {"Delete", [](auto& p) { p.Delete(S(u"/d")); }, u"Delete(/d)"},
    {"Delete of the empty uri", [](auto& p) { p.Delete(S(u"")); }, u"Delete()"},
    {"CreateDir", [](auto& p) { p.CreateDir(S(u"/n")); }, u"CreateDir(/n)"},
    {"Move", [](auto& p) { p.Move(S(u"/a"), S(u"/b"), true); }, u"Move(/a,/b,1)"},
    {"Copy", [](auto& p) { p.Copy(S(u"/a"), S(u"/b"), false); }, u"Copy(/a,/b,0)"},
    {"CopyRemote", [](auto& p) { p.CopyRemote(S(u"/a"), S(u"/b"), S(u"dev2"), true); },
     u"CopyRemote(/a,/b,dev2,1)"},
    {"Browse", [](auto& p) { Dispose(p.Browse(S(u"/r"), 2)); }, u"Browse(/r,2)"},
    {"Browse without a type list",
     [](auto& p) { Dispose(p.Browse(S(u"/r"), S(u"t0"), 1, CoreTypes())); },
     u"Browse(/r,t0,1,null,0)"},
    {"Browse with three types",
     [](auto& p) {
         // Three types go in and the count stays 3, but the host sees 22 as 0, as the expected log
         // line shows.
         Dispose(p.Browse(S(u"/r"), S(u"t0"), 1, Types({21, 3, 22})));
     },
     u"Browse(/r,t0,1,[21 3 0],3)"},
    {"GetAdvPropertyNames", [](auto& p) { p.GetAdvPropertyNames(S(u"/g")); },
     u"GetAdvPropertyNames(/g)"},
    {"QueryAdvProperties",
     [](auto& p) {
         // The -1 reaches the host as 0, and the count is still 2.
         Dispose(p.QueryAdvProperties(S(u"/q"), Types({4, -1})));
     },
     u"QueryAdvProperties(/q,[4 0],2)"},
    {"QueryAdvProperties with no types",
     [](auto& p) { Dispose(p.QueryAdvProperties(S(u"/q"), Types({}))); },
     u"QueryAdvProperties(/q,null,0)"},
    {"SetProperty with an array",
     [](auto& p) {
         p.SetProperty(S(u"/s"), Properties({CoreProperty(u"1"), CoreProperty(u"2")}));
     },
     u"SetProperty(/s,2)"},
    {"SetProperty with one property", [](auto& p) { p.SetProperty(S(u"/s"), CoreProperty(u"1")); },
     u"SetProperty(/s)"},
    {"DeleteProperty", [](auto& p) { p.DeleteProperty(S(u"/s"), Properties({CoreProperty(u"")})); },
     u"DeleteProperty(/s,1)"},
    {"CancelPendingOperations",
     [](auto& p) { p.CancelPendingOperations(Core::DAVFileServiceMethodType::QueryAdvProperties); },
     u"CancelPendingOperations(11)"},
    {"CancelPendingOperations of an unknown kind",
     [](auto& p) { p.CancelPendingOperations(static_cast<Core::DAVFileServiceMethodType>(13)); },
     u"CancelPendingOperations(0)"},
};

// The log is cleared before each row. Comparing it with a one-element vector then fails on a wrong
// slot, on wrong arguments and on any extra host call.
TEST_F(DAVFileServiceNetPrxyTest, EachMemberReachesItsSlotWithItsArgumentsInOrder) {
    for (const auto& row : kForwardRows) {
        SCOPED_TRACE(row.name);
        service.ClearLog();
        row.call(*proxy);
        EXPECT_EQ(service.Log(), std::vector<std::u16string>{row.seen});
    }
}

TEST_F(DAVFileServiceNetPrxyTest, AHostVXExceptionReachesTheCoreAsVXCoreException) {
    // In each row, code is what the host throws and coreCode is what the core must see. Codes 200
    // and -3 arrive as 0, while every description, the empty one included, passes unchanged.
    const struct {
        std::int32_t code;
        const char16_t* description;
        std::int32_t coreCode;
    } rows[] = {{4, u"read-only share", 4}, {1, u"bad uri", 1},   {13, u"fault", 13},
                {200, u"odd code", 0},      {-3, u"negative", 0}, {9, u"", 9}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // onCall captures row by reference and is reassigned on every pass, so each Delete throws
        // the current row's failure.
        service.onCall = [&] { throw HostFailure(row.code, row.description); };
        try {
            proxy->Delete(S(u"/d"));
            // Reached only if Delete returned normally, that is, if the host's exception was
            // swallowed.
            ADD_FAILURE() << "the failure did not reach the core";
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(static_cast<std::int32_t>(e.get_Code()), row.coreCode);
            EXPECT_EQ(Text(e.Message()), row.description);
        }
    }
}

// The reverse frame lies around every file, folder and property member; other failures of the
// host pass it untouched. Temporaries are released on the way out (the fixture counts them).
TEST_F(DAVFileServiceNetPrxyTest, EveryMemberTranslatesHostFailuresAndLetsOthersPass) {
    for (const auto& row : kForwardRows) {
        SCOPED_TRACE(row.name);
        // Code 7 must reach the core as ErrorCode::Cancelled with its message kept.
        service.onCall = [] { throw HostFailure(7, u"cancelled"); };
        try {
            row.call(*proxy);
            ADD_FAILURE() << "the failure did not reach the core";
        } catch (const Core::VXCoreException& e) {
            EXPECT_EQ(e.get_Code(), Core::ErrorCode::Cancelled);
            EXPECT_EQ(Text(e.Message()), u"cancelled");
        }
        // A standard exception and a runtime IOException must come through as their own types, not
        // converted into VXCoreException.
        service.onCall = [] { throw std::runtime_error("host fault"); };
        EXPECT_THROW(row.call(*proxy), std::runtime_error);
        service.onCall = [] { throw vxrt::IOException(); };
        EXPECT_THROW(row.call(*proxy), vxrt::IOException);
    }
}

TEST_F(DAVFileServiceNetPrxyTest, NullStringsAndArraysAreRefusedBeforeTheHostIsCalled) {
    // The stream is made outside the rows so that its Closes count can be checked after UploadFile
    // refuses a null uri.
    auto stream = CoreStream();
    const struct {
        const char* name;
        Call call;
    } rows[] = {
        {"DownloadFile", [](auto& p) { p.DownloadFile(vxrt::String(), 0, 1); }},
        {"UploadFile", [&](auto& p) { p.UploadFile(vxrt::String(), stream); }},
        {"Delete", [](auto& p) { p.Delete(vxrt::String()); }},
        {"Move to null", [](auto& p) { p.Move(S(u"/a"), vxrt::String(), false); }},
        {"CopyRemote to no device",
         [](auto& p) { p.CopyRemote(S(u"/a"), S(u"/b"), vxrt::String(), false); }},
        {"Browse since null", [](auto& p) { p.Browse(S(u"/r"), vxrt::String(), 1, Types({1})); }},
        {"QueryAdvProperties", [](auto& p) { p.QueryAdvProperties(S(u"/q"), CoreTypes()); }},
        {"SetProperty", [](auto& p) { p.SetProperty(S(u"/s"), CoreProperties()); }},
        {"SetProperty to a null uri",
         [](auto& p) { p.SetProperty(vxrt::String(), Properties({CoreProperty(u"1")})); }},
        {"DeleteProperty", [](auto& p) { p.DeleteProperty(S(u"/s"), CoreProperties()); }},
        {"RegisterDAVChangeListener", [](auto& p) { p.RegisterDAVChangeListener(nullptr); }},
        {"UnregisterDAVChangeListener", [](auto& p) { p.UnregisterDAVChangeListener(nullptr); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row must throw NullReferenceException. This covers a null uri, a null target, a
        // null device, a null since string, null arrays and a null listener.
        EXPECT_THROW(row.call(*proxy), vxrt::NullReferenceException);
    }
    // An empty log shows that each refusal happened before any host slot was entered.
    EXPECT_TRUE(service.Log().empty());
    // The upload's stream proxy was made and released all the same.
    EXPECT_EQ(stream->Closes(), 1);
}

TEST_F(DAVFileServiceNetPrxyTest, PropertiesAreLentForTheCallAndEndedAfterItAlsoWhenItFails) {
    // Each case runs twice, once with the host succeeding and once with it throwing a host
    // failure. Cleanup after the call must be the same in both.
    for (const bool hostFails : {false, true}) {
        SCOPED_TRACE(hostFails ? "host fails" : "host succeeds");
        service.onCall = [&] {
            if (hostFails) {
                throw HostFailure(4, u"locked");
            }
        };
        const auto one = CoreProperty(u"one");
        const auto two = CoreProperty(u"two");
        const CoreProperties both = Properties({one, two});
        // The baseline is taken with the local handle and the array both holding the property. Any
        // handle still held by a proxy temporary would raise the count above it.
        const long handlesBefore = one.Shared().use_count();

        const std::vector<Call> calls = {
            [&](auto& p) { p.SetProperty(S(u"/s"), both); },
            [&](auto& p) { p.DeleteProperty(S(u"/s"), both); },
        };
        for (const Call& call : calls) {
            try {
                call(*proxy);
                EXPECT_FALSE(hostFails);
            } catch (const Core::VXCoreException&) {
                EXPECT_TRUE(hostFails);
            }
            // After each call the double holds exactly two lent objects, and they are distinct.
            // Their values come in array order, "one" then "two".
            ASSERT_EQ(service.lent.size(), 2u);
            EXPECT_NE(service.lent[0], service.lent[1]);
            EXPECT_EQ(service.lentValues, (std::vector<std::u16string>{u"one", u"two"}));
            // Each temporary held a handle on its core property until it was disposed.
            EXPECT_EQ(one.Shared().use_count(), handlesBefore);
            EXPECT_EQ(two.Shared().use_count(), handlesBefore);
        }

        try {
            // The single-property overload. The empty catch lets the failing case continue, so the
            // same checks run after it.
            proxy->SetProperty(S(u"/s"), one);
        } catch (const Core::VXCoreException&) {
        }
        EXPECT_EQ(service.lentValues, std::vector<std::u16string>{u"one"});
        EXPECT_EQ(one.Shared().use_count(), handlesBefore);
    }
}

TEST_F(DAVFileServiceNetPrxyTest, AnUploadClosesTheCoreStreamWhenTheHostsLastReferenceGoes) {
    const struct {
        const char* name;
        std::function<void(DAVFileServiceNetPrxy&, vxrt::Ref<vxrt::Stream>)> upload;
    } members[] = {
        {"UploadFile", [](auto& p, auto s) { p.UploadFile(S(u"/up"), s); }},
        {"UploadPartialFile", [](auto& p, auto s) { p.UploadPartialFile(S(u"/up"), s, 0, 3); }},
    };
    for (const auto& member : members) {
        SCOPED_TRACE(member.name);
        // A host that reads during the call and keeps nothing.
        auto stream = CoreStream({1, 2, 3});
        // With keepUpload false, the host reads during the call and keeps no reference. The core
        // stream must then be closed exactly once by the time the call returns.
        service.keepUpload = false;
        member.upload(*proxy, stream);
        EXPECT_EQ(stream->Closes(), 1);

        // A host that fails.
        stream = CoreStream();
        // When the host throws, the failure reaches the core as VXCoreException, and the stream is
        // still closed exactly once.
        service.onCall = [] { throw HostFailure(8, u"disk full"); };
        EXPECT_THROW(member.upload(*proxy, stream), Core::VXCoreException);
        EXPECT_EQ(stream->Closes(), 1);
        service.onCall = nullptr;

        // A host that keeps the stream with a reference of its own and reads it later.
        stream = CoreStream({1, 2, 3});
        // With keepUpload true, the host AddRefs the COM stream it was given. The core stream
        // stays open after the call returns.
        service.keepUpload = true;
        member.upload(*proxy, stream);
        EXPECT_EQ(stream->Closes(), 0);
        std::uint8_t bytes[3] = {};
        ULONG read = 0;
        // The host reads through its kept COM stream after the call and gets the core stream's
        // bytes: 3 read, and the third byte is 3.
        EXPECT_EQ(service.kept->Read(bytes, 3, &read), S_OK);
        EXPECT_EQ(read, 3u);
        EXPECT_EQ(bytes[2], 3);
        // Dropping the host's last reference is what closes the core stream, and it closes exactly
        // once.
        service.kept->Release();
        EXPECT_EQ(stream->Closes(), 1);
        service.keepUpload = false;
    }
}

TEST_F(DAVFileServiceNetPrxyTest, ADownloadAdoptsTheHostsStreamAndReleasesItOnce) {
    ComStreamDouble* hostStream = ComStreamDouble::Create({7, 8, 9});
    // With this extra reference the count stays observable. After DownloadFile it is 2: the test's
    // reference plus the one the proxy adopted, with no further AddRef.
    hostStream->AddRef();  // the test's own, to watch the count
    service.download = [&] { return hostStream; };

    const vxrt::Ref<vxrt::Stream> stream = proxy->DownloadFile(S(u"/f"), 0, 3);
    EXPECT_EQ(hostStream->RefCount(), 2);
    auto buffer = vxrt::Array<std::uint8_t>::New(3);
    EXPECT_EQ(stream->Read(buffer, 0, 3), 3);
    EXPECT_EQ(buffer[0], 7);
    // Close followed by Dispose drops the adopted reference only once, which takes the count from
    // 2 to 1.
    stream->Close();
    stream->Dispose();
    EXPECT_EQ(hostStream->RefCount(), 1);
    hostStream->Release();

    // No stream from the host: the core gets a closed stream, not a crash.
    service.download = nullptr;
    // When the host returns no stream, the core gets a stream that cannot read and throws
    // NullReferenceException on Read.
    const vxrt::Ref<vxrt::Stream> none = proxy->DownloadFile(S(u"/f"), 0, 3);
    EXPECT_FALSE(none->get_CanRead());
    EXPECT_THROW(none->Read(buffer, 0, 1), vxrt::NullReferenceException);
    none->Close();
}

TEST_F(DAVFileServiceNetPrxyTest, AReturnedResourceIsTheCoresToEndAndNoResourceIsAnOrderlyError) {
    const struct {
        const char* name;
        std::function<vxrt::Ref<Core::IDAVResource>(DAVFileServiceNetPrxy&)> call;
    } rows[] = {
        {"Browse", [](auto& p) { return p.Browse(S(u"/r"), 0); }},
        {"Browse since", [](auto& p) { return p.Browse(S(u"/r"), S(u"t"), 0, CoreTypes()); }},
        {"QueryAdvProperties", [](auto& p) { return p.QueryAdvProperties(S(u"/r"), Types({1})); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Disposal counts are compared as a difference from this baseline, since host resources
        // count process-wide.
        const int disposalsBefore = ResourceDisposals();
        service.resource = [] {
            auto* r = new HostDAVResource();
            r->uri = VXString(T(u"/r/x"));
            return r;
        };
        const auto resource = row.call(*proxy);
        EXPECT_EQ(Text(resource->get_URI()), u"/r/x");
        // Disposing twice must end the host resource only once. The fixture also requires that
        // none stays alive.
        Dispose(resource);
        Dispose(resource);
        EXPECT_EQ(ResourceDisposals() - disposalsBefore, 1);

        // A null resource from the host still gives the core an object. Its getters throw
        // NullReferenceException, and disposing it is allowed.
        service.resource = []() -> IDAVResource* { return nullptr; };
        const auto none = row.call(*proxy);
        EXPECT_THROW(none->get_URI(), vxrt::NullReferenceException);
        EXPECT_THROW(none->get_Properties(), vxrt::NullReferenceException);
        Dispose(none);
    }
}

TEST_F(DAVFileServiceNetPrxyTest, AdvancedPropertyNamesAreProxiesOverTheHostsArray) {
    // A host result with no container becomes a zero-length core array, not a null one.
    EXPECT_EQ(proxy->GetAdvPropertyNames(S(u"/g")).Length(), 0);  // an array without container

    service.propertyNames = [] {
        auto* a = new HostDAVProperty();
        a->name = VXString(T(u"getetag"));
        auto* b = new HostDAVProperty();
        b->name = VXString(T(u"author"));
        return HostArray<IDAVProperty>({a, b});
    };
    // One core proxy per host element, in host order. Each reads its XML name from the host
    // property.
    const CoreProperties names = proxy->GetAdvPropertyNames(S(u"/g"));
    ASSERT_EQ(names.Length(), 2);
    EXPECT_EQ(Text(names[0]->get_XmlName()), u"getetag");
    EXPECT_EQ(Text(names[1]->get_XmlName()), u"author");
    // Each proxy is disposed by the test. PropertyDisposals must then show exactly two host
    // Dispose calls.
    Dispose(names[0]);
    Dispose(names[1]);
    // The array's container ended each element once (the fixture checks none is alive).
    EXPECT_EQ(PropertyDisposals(), 2);
}

TEST_F(DAVFileServiceNetPrxyTest, AnAllocationFailureAnywhereLeavesNothingBehind) {
    {
        SCOPED_TRACE("Browse with a type list");
        // The check after each attempt requires no more host resources alive than before,
        // whichever allocation failed.
        const int resources = HostDAVResource::Live();
        FailEachAllocation(
            [&] {
                // The Browse result is disposed only on the attempt that succeeds. Earlier
                // attempts must leave nothing to end.
                Dispose(proxy->Browse(S(u"/r"), S(u"since"), 1, Types({1, 2, 3})));
            },
            [&] { EXPECT_EQ(HostDAVResource::Live(), resources); });
    }
    {
        SCOPED_TRACE("SetProperty with two properties");
        const auto one = CoreProperty(u"one");
        const auto two = CoreProperty(u"two");
        const CoreProperties both = Properties({one, two});
        // On each attempt, the proxy's temporaries must give their handles back whether the
        // failure came before, during or after the host call.
        const long handles = one.Shared().use_count();
        FailEachAllocation([&] { proxy->SetProperty(S(u"/s"), both); },
                           [&] {
                               EXPECT_EQ(one.Shared().use_count(), handles);
                               EXPECT_EQ(two.Shared().use_count(), handles);
                           });
        // After the final, successful attempt, the host has seen both values in array order.
        EXPECT_EQ(service.lentValues, (std::vector<std::u16string>{u"one", u"two"}));
    }
    {
        SCOPED_TRACE("UploadFile");
        vxrt::Ref<CoreStreamDouble> stream;
        FailEachAllocation(
            [&] {
                // A fresh stream is made on each attempt because the previous one was already
                // closed. The check requires every attempt to close its stream exactly once,
                // including those that failed before the host was reached.
                stream = CoreStream({1});
                proxy->UploadFile(S(u"/up"), stream);
            },
            [&] { EXPECT_EQ(stream->Closes(), 1); });
    }
}

// Runs the factory against a plain HostFileService, with no proxy made by the fixture.
class CreateDAVServiceTest : public Testing::DAVHostTest {
protected:
    HostFileService service;
};

TEST_F(CreateDAVServiceTest, TheCoreServesTheHostsServiceWhichStaysTheHosts) {
    vxrt::Ref<Core::IDAVFileService> served;
    auto coreService = vxrt::New<FakeCore::FakeVXService>();
    coreService->requiresAuth = true;
    // The scripted core factory keeps the file service it was offered and returns a fake service
    // that requires authentication.
    Script().createDAVService = [&](vxrt::Ref<Core::IDAVFileService> fileService) {
        served = fileService;
        return coreService;
    };

    IVXService* result = CreateDAVService(&service);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Script().CountOf("DAVServiceFactory.CreateDAVService"), 1);
    // The returned host service answers RequiresAuth from the core service it wraps.
    EXPECT_TRUE(result->RequiresAuth());
    // A call made through the offered core file service lands in the host service's own log.
    served->Delete(S(u"/peer/x"));
    EXPECT_EQ(service.Log(), std::vector<std::u16string>{u"Delete(/peer/x)"});

    // Ending the offered proxy, the result and the last reference must never dispose the host's
    // service.
    Dispose(served);
    result->Dispose();
    served.Reset();
    EXPECT_EQ(service.disposals, 0);
}

TEST_F(CreateDAVServiceTest, NoServiceIsRefusedWithoutAskingTheCore) {
    try {
        // A null service must throw VXException with InvalidArgument and a non-empty description.
        // The core factory must not be called.
        CreateDAVService(nullptr);
        ADD_FAILURE() << "a null service was accepted";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::InvalidArgument);
        ASSERT_NE(e.GetDescription(), nullptr);
        EXPECT_NE(Text(e.GetDescription()), u"");
    }
    EXPECT_EQ(Script().CountOf("DAVServiceFactory.CreateDAVService"), 0);
}

TEST_F(CreateDAVServiceTest, AFailingCoreFactoryReachesTheHostAndKeepsNothing) {
    // A weak_ptr observes the offered proxy without keeping it alive.
    std::weak_ptr<Core::IDAVFileService> offered;
    Script().createDAVService =
        [&](vxrt::Ref<Core::IDAVFileService> fileService) -> vxrt::Ref<Core::IVXService> {
        offered = fileService.Shared();
        // The core's NotStarted failure must reach the host as VXErrorCode::NotStarted, with its
        // message kept.
        throw Core::VXCoreException(Core::ErrorCode::NotStarted, S(u"core not started"));
    };
    try {
        CreateDAVService(&service);
        ADD_FAILURE() << "the failure did not reach the host";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::NotStarted);
        EXPECT_EQ(Text(e.GetDescription()), u"core not started");
    }
    // An expired weak_ptr shows that neither the factory nor CreateDAVService kept the proxy after
    // the failure.
    EXPECT_TRUE(offered.expired()) << "the proxy offered to the core was kept";
    EXPECT_EQ(service.disposals, 0);
}

}  // namespace
}  // namespace Vixora

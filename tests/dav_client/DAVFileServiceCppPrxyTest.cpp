// Tests of DAVFileServiceCppPrxy and CreateDACClient: a core DAV client as a native caller uses
// it, with every conversion, reference and failure on the way.
#include "dav_client/DAVFileServiceCppPrxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "dav_client/test_DAVFileServiceCreator.h"
#include "foundation/ModuleAllocator.h"
#include "hostkit/MemoryIStream.h"
#include "tests/dav_client/DAVClientTest.h"
#include "tests/dav_host/HostDAVProperty.h"
#include "tests/facade/HostCore.h"
#include "tests/fakecore/FakeDAVProperty.h"
#include "tests/fakecore/FakeDAVResource.h"

namespace Vixora {
namespace {

using HostKit::MemoryIStream;
using Testing::CountingCoreStream;
using Testing::ExpectVXException;
using Testing::HostDAVProperty;
using Testing::Owned;
using Testing::RefsOf;
using Testing::T;
using Testing::Text;

class DAVFileServiceCppPrxyTest : public Testing::DAVClientTest {};

// The name Stat reports for a stream, or nullopt when it has none.
std::optional<std::u16string> NameOf(IStream* stream) {
    // Stat with STATFLAG_DEFAULT returns a name allocated with CoTaskMemAlloc; it is copied into
    // the result before it is freed, and a null name becomes nullopt.
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    auto name = Text(reinterpret_cast<const VXChar*>(stat.pwcsName));
    CoTaskMemFree(stat.pwcsName);
    return name;
}

TEST_F(DAVFileServiceCppPrxyTest, CreateDACClientRefusesForeignCoresQuietlyAndPassesEmptyTexts) {
    // A null core and a core implemented by the host both give nullptr without reaching the
    // factory.
    EXPECT_EQ(CreateDACClient(T(u"dev1"), nullptr, T(u"p")), nullptr);
    Testing::HostCore foreign;
    EXPECT_EQ(CreateDACClient(T(u"dev1"), &foreign, T(u"p")), nullptr);
    EXPECT_EQ(Script().CountOf("DAVServiceFactory.CreateDAVClient"), 0);

    // A null device id and a null part are sent to the factory as empty texts.
    Owned<IDAVFileService> unnamed(CreateDACClient(nullptr, &Core(), nullptr));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(Script().CallsOf("DAVServiceFactory.CreateDAVClient"),
              std::vector<std::string>{"DAVServiceFactory.CreateDAVClient(\"\",object,\"\")"});

    // A refused creation throws, and nothing is left behind.
    Script().FailWithCoreException("DAVServiceFactory.CreateDAVClient", 5, u"unreachable");
    ExpectVXException([&] { CreateDACClient(T(u"dev1"), &Core(), T(u"p")); },
                      VXErrorCode::DeviceUnreachable, u"unreachable");
}

TEST_F(DAVFileServiceCppPrxyTest, DownloadsAreNamedAfterTheDeviceAndHaveOneReference) {
    struct Case {
        const char* what;
        std::function<IDAVFileService*()> make;
        std::optional<std::u16string> name;
    };
    const Case cases[] = {
        {"client of dev1", [&] { return Connect(T(u"dev1")).release(); }, u"vx://dev1/a/b.txt"},
        {"client without device id", [&] { return Connect(nullptr).release(); }, std::nullopt},
        {"from the creator",
         [&] { return static_cast<IDAVFileService*>(test_DAVFileServiceCreator::Create(client)); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<IDAVFileService> service(c.make());
        // The counting stream shows when the bridge closes the core stream.
        auto core = vxrt::New<CountingCoreStream>(std::vector<std::uint8_t>{1, 2, 3});
        client->downloadStream = core;
        IStream* stream = service->DownloadFile(VXString(T(u"/a/b.txt")), 4, 10);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(NameOf(stream), c.name);
        // The caller holds the only reference to the returned stream.
        EXPECT_EQ(RefsOf(stream), 1u);
        EXPECT_EQ(core->closes.load(), 0);
        // Dropping that one reference frees the stream and closes the core stream exactly once.
        EXPECT_EQ(stream->Release(), 0u);
        EXPECT_EQ(core->closes.load(), 1) << "the one Release closes the core stream";
    }
    // The offset 4 and the length 10 reach the core unchanged.
    EXPECT_EQ(Script().CallsOf("IDAVFileService.DownloadFile").at(0),
              "IDAVFileService.DownloadFile(\"/a/b.txt\",4,10)");

    // A null core stream still gives a stream; its data operations fail.
    client->downloadStream = nullptr;
    auto service = Connect();
    // A length of -1 is passed through; with a null core stream the bridge still returns a stream,
    // and Read on it gives E_FAIL.
    IStream* stream = service->DownloadFile(VXString(T(u"/x")), 0, -1);
    ASSERT_NE(stream, nullptr);
    char byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1, nullptr), E_FAIL);
    stream->Release();
}

// Whatever the core does with the stream of an upload, the caller's stream loses exactly one
// reference after a success and none after a failure, and no later close releases it again.
TEST_F(DAVFileServiceCppPrxyTest, UploadFileReleasesTheCallersReferenceOnlyOnSuccess) {
    struct Case {
        const char* what;
        std::function<void(const vxrt::Ref<vxrt::Stream>&)> core;
        bool fails;
        ULONG refsAfter;  // the caller holds 2 before
    };
    // Stands for a reference the core keeps after the upload call has returned.
    vxrt::Ref<vxrt::Stream> kept;
    const Case cases[] = {
        {"reads it", [](const auto& s) { s->ReadByte(); }, false, 1},
        {"closes it", [](const auto& s) { s->Close(); }, false, 1},
        {"closes it twice", [](const auto& s) { s->Close(), s->Close(); }, false, 1},
        {"keeps it", [&](const auto& s) { kept = s; }, false, 1},
        {"fails", [](const auto&) {}, true, 2},
        {"closes it, then fails", [](const auto& s) { s->Close(); }, true, 2},
        {"keeps it, then fails", [&](const auto& s) { kept = s; }, true, 2},
    };
    auto service = Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Create leaves one reference and AddRef makes two, so a successful upload drops it to 1
        // and a failed one leaves 2.
        MemoryIStream* data = MemoryIStream::Create({7, 8});
        data->AddRef();
        client->onUpload = c.core;
        if (c.fails) {
            // Code 8 must reach the caller as IOError.
            Script().FailWithCoreException("IDAVFileService.UploadFile", 8, u"disk full");
            ExpectVXException([&] { service->UploadFile(VXString(T(u"/f")), data); },
                              VXErrorCode::IOError, u"disk full");
        } else {
            service->UploadFile(VXString(T(u"/f")), data);
        }
        EXPECT_EQ(RefsOf(data), c.refsAfter);
        if (!kept.IsNull()) {
            // A close by the core after the call must not release the caller's stream a second
            // time.
            kept->Close();  // a late close by the core
            kept.Reset();
            EXPECT_EQ(RefsOf(data), c.refsAfter) << "a later close released the stream again";
        }
        // Releasing down to zero frees the stream, whatever the case left behind.
        while (data->Release() > 0) {
        }
    }
}

// A partial upload never takes the caller's reference: neither the bridge nor a close by the core
// (once, twice, or after a failure) releases it, so the caller always releases it itself.
TEST_F(DAVFileServiceCppPrxyTest, UploadPartialFileLeavesTheCallersReferenceToTheCaller) {
    auto service = Connect();
    // The stream's single reference stays with the test; each upload, successful or failed, must
    // leave the count at 1.
    MemoryIStream* data = MemoryIStream::Create({1});
    const std::function<void(const vxrt::Ref<vxrt::Stream>&)> cores[] = {
        [](const auto&) {},
        [](const auto& s) { s->Close(); },
        [](const auto& s) { s->Close(), s->Close(); },
    };
    for (const auto& core : cores) {
        client->onUpload = core;
        service->UploadPartialFile(VXString(T(u"/f")), data, 5, 1);
        EXPECT_EQ(RefsOf(data), 1u);
        Script().FailWithCoreException("IDAVFileService.UploadPartialFile", 8, u"disk full");
        ExpectVXException([&] { service->UploadPartialFile(VXString(T(u"/f")), data, 0, 1); },
                          VXErrorCode::IOError, u"disk full");
        EXPECT_EQ(RefsOf(data), 1u);
    }
    // The offset 5 and the length 1 of the first upload reach the core unchanged.
    EXPECT_EQ(Script().CallsOf("IDAVFileService.UploadPartialFile").at(0),
              "IDAVFileService.UploadPartialFile(\"/f\",5,1)");
    data->Release();
}

TEST_F(DAVFileServiceCppPrxyTest, TypeListsAreConvertedInOrderWithUnknownTypesAsZero) {
    auto service = Connect();
    // No types with a count of 0 reach the core as an empty list that is not null.
    Owned<IDAVResource> all(
        service->Browse(VXString(T(u"/")), VXString(T(u"since")), 1, nullptr, 0));
    ASSERT_FALSE(client->lastTypes.IsNull());
    EXPECT_EQ(client->lastTypes.Length(), 0) << "no types: an empty list";
    EXPECT_EQ(Script().CallsOf("IDAVFileService.Browse").at(0),
              "IDAVFileService.Browse(\"/\",\"since\",1,[0])");

    // 3 is passed through unchanged; 99 and -2 are unknown and must reach the core as 0.
    DAVPropertyTypes types[] = {static_cast<DAVPropertyTypes>(3), static_cast<DAVPropertyTypes>(99),
                                static_cast<DAVPropertyTypes>(-2)};
    Owned<IDAVResource> some(service->QueryAdvProperties(VXString(T(u"/a")), types, 3));
    ASSERT_EQ(client->lastTypes.Length(), 3);
    EXPECT_EQ(client->lastTypes[0], static_cast<Core::VXDAVPropertyTypes>(3));
    EXPECT_EQ(client->lastTypes[1], static_cast<Core::VXDAVPropertyTypes>(0));
    EXPECT_EQ(client->lastTypes[2], static_cast<Core::VXDAVPropertyTypes>(0));

    // For method types 12 passes unchanged, 13 and -1 become 0, and 0 stays 0.
    for (const auto& [value, expected] : {std::pair{12, 12}, {13, 0}, {-1, 0}, {0, 0}}) {
        service->CancelPendingOperations(static_cast<DAVFileServiceMethodType>(value));
        EXPECT_EQ(client->lastMethodType, static_cast<Core::DAVFileServiceMethodType>(expected));
    }
}

TEST_F(DAVFileServiceCppPrxyTest, PropertyListsWrapTheCallersPropertiesInOrderWithoutOwningThem) {
    auto service = Connect();
    // The disposal count before the calls; the core's wrappers must never dispose the caller's
    // properties.
    const int disposals = HostDAVProperty::Disposals();
    auto* a = new HostDAVProperty;
    auto* b = new HostDAVProperty;
    auto* c = new HostDAVProperty;
    a->value = VXString(T(u"a"));
    b->value = VXString(T(u"b"));
    c->value = VXString(T(u"c"));
    IDAVProperty* list[] = {a, b, c};
    service->DeleteProperty(VXString(T(u"/f")), list, 3);
    ASSERT_EQ(client->lastProperties.Length(), 3);
    for (int i = 0; i < 3; ++i) {
        // The core sees each property at its own position in the caller's list.
        EXPECT_EQ(Text(client->lastProperties[i]->get_Value()), Text(list[i]->GetValue()));
    }
    // The single-property overload reaches the core as a list of one.
    service->SetProperty(VXString(T(u"/f")), b);
    ASSERT_EQ(client->lastProperties.Length(), 1);
    EXPECT_EQ(Text(client->lastProperties[0]->get_Value()), u"b");
    // Dropping the core's last wrappers must still leave the host properties undisposed.
    client->lastProperties = {};
    EXPECT_EQ(HostDAVProperty::Disposals(), disposals) << "the caller's properties stay its own";
    a->Dispose(), b->Dispose(), c->Dispose();
}

// Lists that cannot be read are refused before the core is asked; nothing is half-done.
TEST_F(DAVFileServiceCppPrxyTest, UnreadableListsAreRefusedBeforeTheCoreIsCalled) {
    auto service = Connect();
    HostDAVProperty* property = new HostDAVProperty;
    IDAVProperty* withNull[] = {property, nullptr};
    DAVPropertyTypes types[] = {DAVPropertyTypes::Custom};
    // Each call passes a negative count, a null list with a positive count, or a list that holds a
    // null element.
    const std::function<void()> calls[] = {
        [&] { service->Browse(VXString(), VXString(), 0, types, -1); },
        [&] { service->Browse(VXString(), VXString(), 0, nullptr, 2); },
        [&] { service->QueryAdvProperties(VXString(), nullptr, 1); },
        [&] { service->SetProperty(VXString(), withNull, 2); },
        [&] { service->SetProperty(VXString(), nullptr, 1); },
        [&] { service->SetProperty(VXString(), static_cast<IDAVProperty*>(nullptr)); },
        [&] { service->DeleteProperty(VXString(), withNull, -3); },
        [&] { service->DeleteProperty(VXString(), withNull, 2); },
    };
    // The calls are cleared so that any core call made by a refused call shows up below.
    Script().ClearCalls();
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const VXException& e) {
            EXPECT_EQ(e.GetCode(), VXErrorCode::InvalidArgument);
            EXPECT_NE(e.GetDescription(), nullptr);
        }
    }
    // Every refusal came before the core was asked.
    EXPECT_TRUE(Script().Calls().empty());
    property->Dispose();
}

TEST_F(DAVFileServiceCppPrxyTest, ResultsWrapWhatTheCoreAnswersAndNullsStayOrderly) {
    auto service = Connect();
    // A null result from the core becomes an empty resource that is not a folder, has no children
    // and no properties, rather than a null pointer.
    Owned<IDAVResource> none(service->Browse(VXString(T(u"/")), 0));
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->IsFolder());
    EXPECT_EQ(none->GetChildNodes().GetCount(), 0);
    EXPECT_EQ(none->GetProperties().GetCount(), 0);

    auto folder = vxrt::New<FakeCore::FakeDAVResource>();
    folder->isFolder = true;
    client->browseResult = folder;
    Owned<IDAVResource> found(service->Browse(VXString(T(u"/")), 1));
    EXPECT_TRUE(found->IsFolder());

    VXArray<IDAVProperty*> empty = service->GetAdvPropertyNames(VXString(T(u"/")));
    EXPECT_EQ(empty.GetCount(), 0);
    auto name = vxrt::New<FakeCore::FakeDAVProperty>();
    name->value = vxrt::String(u"v");
    // The same core property listed twice gives two separate wrappers.
    client->advPropertyNames = {name, name};
    VXArray<IDAVProperty*> names = service->GetAdvPropertyNames(VXString(T(u"/")));
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_NE(names[0], names[1]) << "one wrapper per element";
    EXPECT_EQ(Text(names[1]->GetValue()), u"v");
    // A null sequence from the core is reported as VXException Unknown, not as an empty array.
    Script().ReturnNull("IDAVFileService.GetAdvPropertyNames");
    try {
        service->GetAdvPropertyNames(VXString(T(u"/")));
        ADD_FAILURE() << "a null sequence read as no properties";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::Unknown);
    }

    // What was obtained outlives the client.
    service.reset();
    EXPECT_TRUE(found->IsFolder());
    EXPECT_EQ(Text(names[0]->GetValue()), u"v");
}

TEST_F(DAVFileServiceCppPrxyTest, EveryCoreFailureReachesTheCallerWithItsCodeAndMessage) {
    auto service = Connect();
    const VXString uri(T(u"/u"));
    IDAVProperty* property = new HostDAVProperty;
    DAVPropertyTypes type = DAVPropertyTypes::Custom;
    struct Row {
        const char* member;
        std::function<void()> call;
    };
    // Browse and SetProperty each appear twice so that both overloads are checked.
    const Row rows[] = {
        {"DownloadFile", [&] { service->DownloadFile(uri, 0, 1); }},
        {"UploadFile", [&] { service->UploadFile(uri, nullptr); }},
        {"UploadPartialFile", [&] { service->UploadPartialFile(uri, nullptr, 0, 1); }},
        {"Delete", [&] { service->Delete(uri); }},
        {"CreateDir", [&] { service->CreateDir(uri); }},
        {"Move", [&] { service->Move(uri, uri, true); }},
        {"Copy", [&] { service->Copy(uri, uri, false); }},
        {"CopyRemote", [&] { service->CopyRemote(uri, uri, uri, true); }},
        {"Browse", [&] { service->Browse(uri, 1); }},
        {"Browse", [&] { service->Browse(uri, uri, 1, &type, 1); }},
        {"GetAdvPropertyNames", [&] { service->GetAdvPropertyNames(uri); }},
        {"QueryAdvProperties", [&] { service->QueryAdvProperties(uri, &type, 1); }},
        {"SetProperty", [&] { service->SetProperty(uri, &property, 1); }},
        {"SetProperty", [&] { service->SetProperty(uri, property); }},
        {"DeleteProperty", [&] { service->DeleteProperty(uri, &property, 1); }},
        {"CancelPendingOperations",
         [&] { service->CancelPendingOperations(DAVFileServiceMethodType::All); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        // Each member is checked twice: a core exception with code 7 must arrive as Cancelled, and
        // a runtime exception as Unknown, each with its message.
        Script().FailWithCoreException(std::string("IDAVFileService.") + row.member, 7,
                                       u"cancelled");
        ExpectVXException(row.call, VXErrorCode::Cancelled, u"cancelled");
        Script().FailWithRuntimeException(std::string("IDAVFileService.") + row.member, u"broken");
        ExpectVXException(row.call, VXErrorCode::Unknown, u"broken");
    }
    property->Dispose();
}

// An allocation failing at any point of an operation reaches the caller as VXException only,
// and leaves no block, wrapper or reference behind (the fixture checks the allocator).
TEST_F(DAVFileServiceCppPrxyTest, AllocationFailureAnywhereLeavesNothingBehind) {
    auto service = Connect(T(u"device-with-a-long-name"));
    auto folder = vxrt::New<FakeCore::FakeDAVResource>();
    folder->isFolder = true;
    folder->childNodes = {vxrt::New<FakeCore::FakeDAVResource>(),
                          vxrt::New<FakeCore::FakeDAVResource>()};
    // The second child gets a URI, which the Browse row reads through its wrapper.
    folder->childNodes[1].As<FakeCore::FakeDAVResource>()->uri = vxrt::String(u"/child");
    client->browseResult = folder;
    auto name = vxrt::New<FakeCore::FakeDAVProperty>();
    name->value = vxrt::String(u"value");
    client->advPropertyNames = {name, name, name};
    auto* p1 = new HostDAVProperty;
    auto* p2 = new HostDAVProperty;
    auto* p3 = new HostDAVProperty;
    IDAVProperty* properties[] = {p1, p2, p3};
    p1->value = p2->value = p3->value = VXString(T(u"some value"));
    const VXString uri(T(u"/some/rather/long/path.txt"));

    struct Row {
        const char* what;
        std::function<void()> call;
    };
    const Row rows[] = {
        {"DownloadFile",
         [&] {
             // Each attempt gets a fresh core stream, so a failed attempt cannot affect the next
             // one.
             client->downloadStream = vxrt::New<CountingCoreStream>();
             service->DownloadFile(uri, 0, 1)->Release();
         }},
        {"Browse with children",
         [&] {
             Owned<IDAVResource> r(service->Browse(uri, 1));
             auto children = r->GetChildNodes();
             children[1]->GetURI();
         }},
        {"GetAdvPropertyNames",
         [&] {
             auto names = service->GetAdvPropertyNames(uri);
             names[2]->GetValue();
         }},
        {"SetProperty with three",
         [&] {
             // The core reads every property during the call.
             client->onProperties = [](const auto& list) {
                 for (int i = 0; i < list.Length(); ++i) {
                     list[i]->get_Value();
                 }
             };
             service->SetProperty(uri, properties, 3);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The number of outstanding blocks before the row; every attempt must return to it.
        const long outstanding = Foundation::ModuleAllocator::Outstanding();
        int failures = 0;
        // Each attempt moves the failure point one step later by raising n, until an attempt
        // completes; 64 attempts bound the loop.
        for (int n = 0;; ++n) {
            ASSERT_LT(n, 64) << "never completed";
            Foundation::ModuleAllocator::FailAfter(n);
            bool failed = false;
            try {
                row.call();
            } catch (const VXException& e) {
                failed = true;
                // Only VXException Unknown may come out; any other exception escapes the loop and
                // fails the test.
                EXPECT_EQ(e.GetCode(), VXErrorCode::Unknown);
            }
            if (failed) {
                ++failures;
                // A failed attempt must leave no block behind, wherever it failed.
                EXPECT_EQ(Foundation::ModuleAllocator::Outstanding(), outstanding);
                continue;
            }
            // -1 turns the failure off before the next row starts.
            Foundation::ModuleAllocator::FailAfter(-1);
            break;
        }
        // At least one failure shows that the row really allocated.
        EXPECT_GT(failures, 0);
        EXPECT_EQ(Foundation::ModuleAllocator::Outstanding(), outstanding);
    }
    // Only the test's `folder` and `client->browseResult` still hold the core resource, so no
    // wrapper was left behind.
    EXPECT_EQ(folder.Shared().use_count(), 2) << "no wrapper still holds the core resource";
    p1->Dispose(), p2->Dispose(), p3->Dispose();
}

}  // namespace
}  // namespace Vixora

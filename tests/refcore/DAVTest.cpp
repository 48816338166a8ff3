// DAV through core/: clients on one device reaching the file services that another serves.
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "core/DAVServiceFactory.h"
#include "tests/refcore/CoreTestSupport.h"
#include "tests/refcore/Latch.h"
#include "tests/refcore/LineLog.h"
#include "tests/refcore/MemoryFileService.h"

namespace Vixora::RefCoreTesting {
namespace {

using Core::DAVFileServiceMethodType;
using Core::DAVServiceFactory;
using Core::ErrorCode;

// Reads one byte at a time until ReadByte returns a negative value at end of stream. Each byte is
// stored as a char, so binary content round-trips for comparison with std::string.
std::string Read(const vxrt::Ref<vxrt::Stream>& stream) {
    std::string text;
    for (std::int32_t b; (b = stream->ReadByte()) >= 0;) {
        text.push_back(static_cast<char>(b));
    }
    return text;
}

// Wraps text in a memory stream to serve as upload content.
vxrt::Ref<vxrt::Stream> Bytes(const std::string& text) {
    return vxrt::New<vxrt::MemoryStream>(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A serving device with one file service or more, and a client device that sees it.
struct Network {
    // Counters shared by every MemoryFileService of the network; tests read disposedResources and
    // closedStreams from them. Members initialize in declaration order, so ends exists before the
    // services that take it.
    Ends ends;
    std::vector<vxrt::Ref<MemoryFileService>> files;
    std::u16string servingId = FreshId("serving");
    vxrt::Ref<Core::IVXCore> serving;
    // Made at construction but only started in the constructor body, after serving.
    vxrt::Ref<Core::IVXCore> client = MakeCore(FreshId("client"));

    // Service i of the list wraps files[i], so partition index i reaches files[i]. The serving
    // core starts before the client so the client can find it.
    explicit Network(int services = 1) {
        auto params = Params(servingId);
        auto list = vxrt::Array<vxrt::Ref<Core::IVXService>>::New(services);
        for (int i = 0; i < services; ++i) {
            files.push_back(vxrt::New<MemoryFileService>(ends));
            list[i] = DAVServiceFactory::CreateDAVService(files.back());
        }
        params->set_Services(list);
        serving = Core::VXCoreFactory::CreateVXCore(params);
        serving->Start();
        client->Start();
    }
    // Stops the client first, then the serving device. The Refs release both cores afterwards, so
    // each test that stops a core starts it again before returning.
    ~Network() {
        client->Stop();
        serving->Stop();
    }
    // Each call makes a new client for the same serving device. An empty partition picks the first
    // file service.
    vxrt::Ref<Core::IDAVFileService> Client(const char16_t* partition = u"") {
        return DAVServiceFactory::CreateDAVClient(vxrt::String(servingId), client,
                                                  vxrt::String(partition));
    }
};

// Each operation reaches the served file service with its arguments, and its effect shows.
TEST(DAV, EveryOperationReachesTheServedFileService) {
    Network net;
    // A reference into net.files, valid for as long as net lives.
    auto& files = *net.files[0];
    files.Put(u"/a.txt", "alpha");
    auto dav = net.Client();
    // call is the exact line the file service logs for the call. Comparing logs with these strings
    // checks that both the method and its arguments arrived.
    struct Row {
        const char* call;
        std::function<void()> run;
    };
    auto custom = Core::VXDAVPropertyFactory::CreateCustomProperty(vxrt::String(u"rating"),
                                                                   vxrt::String(u"urn:x"));
    custom->set_Value(vxrt::String(u"5"));
    const std::vector<Row> rows = {
        {"CreateDir(/docs)", [&] { dav->CreateDir(vxrt::String(u"/docs")); }},
        {"UploadFile(/docs/b.txt)",
         [&] { dav->UploadFile(vxrt::String(u"/docs/b.txt"), Bytes("bravo")); }},
        {"UploadPartialFile(/a.txt,1,3)",
         [&] { dav->UploadPartialFile(vxrt::String(u"/a.txt"), Bytes("LPH"), 1, 3); }},
        {"Copy(/a.txt,/c.txt,1)",
         [&] { dav->Copy(vxrt::String(u"/a.txt"), vxrt::String(u"/c.txt"), true); }},
        {"Move(/c.txt,/d.txt,0)",
         [&] { dav->Move(vxrt::String(u"/c.txt"), vxrt::String(u"/d.txt"), false); }},
        {"Delete(/d.txt)", [&] { dav->Delete(vxrt::String(u"/d.txt")); }},
        {"SetProperty(/a.txt)", [&] { dav->SetProperty(vxrt::String(u"/a.txt"), custom); }},
        {"SetProperty(/a.txt,[1])",
         [&] {
             dav->SetProperty(vxrt::String(u"/a.txt"),
                              vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>{custom});
         }},
        {"CancelPendingOperations", [] {}},  // a client's cancel stays on the client side
    };
    for (const auto& row : rows) {
        row.run();
    }
    auto log = files.Log();
    // One fewer, because the last row never calls the service.
    ASSERT_EQ(log.size(), rows.size() - 1);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        EXPECT_EQ(log[i], rows[i].call);
    }
    EXPECT_EQ(files.Content(u"/docs/b.txt"), "bravo");
    EXPECT_EQ(files.Content(u"/a.txt"), "aLPHa");
    EXPECT_EQ(files.Content(u"/d.txt"), "<none>");

    // Offset 1, length 3 of "aLPHa" is "LPH", so the served range arrives exactly.
    auto download = dav->DownloadFile(vxrt::String(u"/a.txt"), 1, 3);
    EXPECT_EQ(Read(download), "LPH");
    auto names = dav->GetAdvPropertyNames(vxrt::String(u"/a.txt"));
    ASSERT_EQ(names.Length(), 1);
    EXPECT_EQ(names[0]->get_XmlName().ToUtf8(), "rating");
    EXPECT_EQ(names[0]->get_XmlNamespace().ToUtf8(), "urn:x");
    EXPECT_EQ(names[0]->get_Value().ToUtf8(), "5");
    // Passing back the array GetAdvPropertyNames returned deletes the one property, leaving none.
    dav->DeleteProperty(vxrt::String(u"/a.txt"), names);
    EXPECT_EQ(dav->GetAdvPropertyNames(vxrt::String(u"/a.txt")).Length(), 0);
    auto queried =
        dav->QueryAdvProperties(vxrt::String(u"/a.txt"), {Core::VXDAVPropertyTypes::DisplayName});
    EXPECT_EQ(queried->get_URI().ToUtf8(), "/a.txt");
    // The service logged the query last, so the query went through to it.
    EXPECT_EQ(files.Log().back(), "QueryAdvProperties(/a.txt,1)");
}

TEST(DAV, BrowseGivesTheTreeWithPropertiesAndEveryReceivedObjectIsEndedOnce) {
    Network net;
    auto& files = *net.files[0];
    files.Put(u"/one.txt", "1");
    files.Put(u"/two.txt", "22");
    auto dav = net.Client();
    auto rating = Core::VXDAVPropertyFactory::CreateCustomProperty(vxrt::String(u"rating"),
                                                                   vxrt::String(u"urn:x"));
    rating->set_Value(vxrt::String(u"4"));
    dav->SetProperty(vxrt::String(u"/two.txt"), rating);

    auto root = dav->Browse(vxrt::String(u"/"), 1);
    EXPECT_TRUE(root->get_IsFolder());
    EXPECT_EQ(root->get_UTCResponseTime().ToUtf8(), "2026-12-12T16:00:00Z");
    auto children = root->get_ChildNodes();
    ASSERT_EQ(children.Length(), 2);
    EXPECT_EQ(children[0]->get_URI().ToUtf8(), "/one.txt");
    EXPECT_FALSE(children[0]->get_IsFolder());
    auto props = children[1]->get_Properties();
    ASSERT_EQ(props.Length(), 1);
    EXPECT_EQ(props[0]->get_Value().ToUtf8(), "4");
    // The client's copy is its own: changing it changes nothing served.
    children[1]->set_URI(vxrt::String(u"/elsewhere"));
    // A new browse still shows /two.txt, so set_URI changed only the client's copy.
    EXPECT_EQ(dav->Browse(vxrt::String(u"/"), 1)->get_ChildNodes()[1]->get_URI().ToUtf8(),
              "/two.txt");
    // The overload with a time string, a depth of 0 and a null argument. The log shows all four as
    // received, and depth 0 gives a null child array.
    auto filtered =
        dav->Browse(vxrt::String(u"/"), vxrt::String(u"2026-01-01T00:00:00Z"), 0, nullptr);
    EXPECT_EQ(files.Log().back(), "Browse(/,2026-01-01T00:00:00Z,0,null)");
    EXPECT_EQ(filtered->get_ChildNodes().IsNull(), true);

    // Three browses, each root and each child it held disposed once: two with two children,
    // one without. One download stream and the upload stream were closed once each.
    EXPECT_EQ(net.ends.disposedResources.load(), (1 + 2) + (1 + 2) + 1);
    // The download stream is dropped unread, and the closed count still includes its served
    // stream. The CountingStream given to the upload adds its own close.
    dav->DownloadFile(vxrt::String(u"/one.txt"), 0, -1);
    dav->UploadFile(vxrt::String(u"/three.txt"),
                    vxrt::New<CountingStream>(std::vector<std::uint8_t>{'3'}, net.ends));
    EXPECT_EQ(net.ends.closedStreams.load(), 2);
}

TEST(DAV, FailuresOfTheServingSideArriveWithTheirCodeAndMessage) {
    Network net;
    auto dav = net.Client();
    // onCall gets each call's log text. It throws a core exception for Delete and a plain
    // std::runtime_error for CreateDir, so both kinds of failure are tested.
    net.files[0]->onCall = [](const std::string& call) {
        if (call.starts_with("Delete")) {
            throw Core::VXCoreException(ErrorCode::AccessDenied, vxrt::String(u"read-only share"));
        }
        if (call.starts_with("CreateDir")) {
            throw std::runtime_error("disk on fire");
        }
    };
    try {
        dav->Delete(vxrt::String(u"/x"));
        FAIL() << "no failure";
    } catch (const Core::VXCoreException& e) {
        EXPECT_EQ(e.get_Code(), ErrorCode::AccessDenied);
        EXPECT_EQ(e.Message().ToUtf8(), "read-only share");
    }
    try {
        dav->CreateDir(vxrt::String(u"/x"));
        FAIL() << "no failure";
    } catch (const Core::VXCoreException& e) {
        // An exception that is not a core exception arrives as Unknown, with its what() text as
        // the message.
        EXPECT_EQ(e.get_Code(), ErrorCode::Unknown);
        EXPECT_EQ(e.Message().ToUtf8(), "disk on fire");
    }
    // With no hook, a missing file fails as NotFound.
    EXPECT_EQ(CodeOf([&] { dav->DownloadFile(vxrt::String(u"/missing"), 0, -1); }),
              ErrorCode::NotFound);
}

TEST(DAV, ThePartitionPicksAmongTheDevicesFileServices) {
    Network net(2);
    // The full URL of the second service. A partition can name a service by index or by this URL.
    const auto second = "inproc://" + Utf8(net.servingId) + "/services/dav/1";
    struct Row {
        const char16_t* partition;
        int service;  // -1: none
    };
    const std::u16string secondUrl(vxrt::String::FromUtf8(second).View());
    // "" and "0" pick service 0, while "1" and the URL pick service 1. "2" is past the two
    // services and "music" matches nothing, so both give NotFound.
    for (const Row& row : {Row{u"", 0}, Row{u"0", 0}, Row{u"1", 1}, Row{secondUrl.c_str(), 1},
                           Row{u"2", -1}, Row{u"music", -1}}) {
        auto dav = net.Client(row.partition);
        const auto code = CodeOf([&] { dav->CreateDir(vxrt::String(u"/p")); });
        if (row.service < 0) {
            EXPECT_EQ(code, ErrorCode::NotFound) << Utf8(row.partition);
            continue;
        }
        EXPECT_EQ(code, std::nullopt) << Utf8(row.partition);
        EXPECT_EQ(net.files[static_cast<std::size_t>(row.service)]->Log().back(), "CreateDir(/p)");
    }
    // Two CreateDir calls each, so the refused rows reached neither service.
    EXPECT_EQ(net.files[0]->Log().size(), 2u);
    EXPECT_EQ(net.files[1]->Log().size(), 2u);
}

TEST(DAV, ClientsNeedACoreOfThisLibraryADeviceItSeesAndAStartedCore) {
    Network net;
    EXPECT_EQ(CodeOf([&] {
                  // An empty device id, a null core and (next) a null file service are each
                  // refused when the object is created.
                  DAVServiceFactory::CreateDAVClient(vxrt::String(u""), net.client, vxrt::String());
              }),
              ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([] {
                  DAVServiceFactory::CreateDAVClient(vxrt::String(u"x"), nullptr, vxrt::String());
              }),
              ErrorCode::InvalidArgument);
    EXPECT_EQ(CodeOf([] { DAVServiceFactory::CreateDAVService(nullptr); }),
              ErrorCode::InvalidArgument);
    // An unknown device id is accepted at creation. The failure shows only at the first operation,
    // as NotFound.
    auto unknown =
        DAVServiceFactory::CreateDAVClient(vxrt::String(u"nobody"), net.client, vxrt::String());
    EXPECT_EQ(CodeOf([&] { unknown->Delete(vxrt::String(u"/x")); }), ErrorCode::NotFound);
    auto dav = net.Client();
    net.client->Stop();
    // A stopped client core fails with NotStarted. A running client whose serving device has
    // stopped no longer sees it and gets NotFound. Both cores are started again for Network's
    // destructor.
    EXPECT_EQ(CodeOf([&] { dav->Delete(vxrt::String(u"/x")); }), ErrorCode::NotStarted);
    net.client->Start();
    net.serving->Stop();
    EXPECT_EQ(CodeOf([&] { dav->Delete(vxrt::String(u"/x")); }), ErrorCode::NotFound);
    net.serving->Start();
}

TEST(DAV, CopyRemoteWritesIntoTheFileServiceThatTheActiveClientPicks) {
    Network source;
    Ends ends;
    auto first = vxrt::New<MemoryFileService>(ends);
    auto second = vxrt::New<MemoryFileService>(ends);
    const auto destId = FreshId("dest");
    auto params = Params(destId);
    // The destination has two file services, and CopyRemote without an active client writes into
    // the first.
    params->set_Services(vxrt::Array<vxrt::Ref<Core::IVXService>>{
        DAVServiceFactory::CreateDAVService(first), DAVServiceFactory::CreateDAVService(second)});
    auto dest = Core::VXCoreFactory::CreateVXCore(params);
    dest->Start();
    source.files[0]->Put(u"/song.mp3", "la la la");
    auto dav = source.Client();

    dav->CopyRemote(vxrt::String(u"/song.mp3"), vxrt::String(u"/copy.mp3"), vxrt::String(destId),
                    false);
    EXPECT_EQ(first->Content(u"/copy.mp3"), "la la la");
    // Copying to the same path again without overwrite fails with AlreadyExists; the next call,
    // with overwrite true, succeeds.
    EXPECT_EQ(CodeOf([&] {
                  dav->CopyRemote(vxrt::String(u"/song.mp3"), vxrt::String(u"/copy.mp3"),
                                  vxrt::String(destId), false);
              }),
              ErrorCode::AlreadyExists);
    dav->CopyRemote(vxrt::String(u"/song.mp3"), vxrt::String(u"/copy.mp3"), vxrt::String(destId),
                    true);

    // An active client of the destination picks its second file service.
    auto toSecond =
        DAVServiceFactory::CreateDAVClient(vxrt::String(destId), source.client, vxrt::String(u"1"));
    // Registration is refused when the id does not match the device toSecond was made for, and on
    // a core other than the one toSecond was created with. It is accepted only on source.client
    // under destId.
    EXPECT_FALSE(source.client->RegisterActiveDAVClient(vxrt::String(u"other"), toSecond));
    EXPECT_FALSE(source.serving->RegisterActiveDAVClient(vxrt::String(destId), toSecond));
    EXPECT_TRUE(source.client->RegisterActiveDAVClient(vxrt::String(destId), toSecond));
    // While toSecond is registered, copies to destId go through its partition "1" into the second
    // service. After it is unregistered they go back to the first.
    dav->CopyRemote(vxrt::String(u"/song.mp3"), vxrt::String(u"/b.mp3"), vxrt::String(destId),
                    false);
    EXPECT_EQ(second->Content(u"/b.mp3"), "la la la");
    source.client->UnregisterActiveDAVClient(vxrt::String(destId), toSecond);
    dav->CopyRemote(vxrt::String(u"/song.mp3"), vxrt::String(u"/c.mp3"), vxrt::String(destId),
                    false);
    EXPECT_EQ(first->Content(u"/c.mp3"), "la la la");
    // An unknown destination device fails with NotFound.
    EXPECT_EQ(CodeOf([&] {
                  dav->CopyRemote(vxrt::String(u"/song.mp3"), vxrt::String(u"/d.mp3"),
                                  vxrt::String(u"nowhere"), false);
              }),
              ErrorCode::NotFound);
    // dest is not part of a Network, so it is stopped here by hand.
    dest->Stop();
}

class ChangeRecorder final : public Core::IDAVChangeListener, public LineLog {
public:
    void OnObjectsChanged(vxrt::String deviceId, vxrt::Ref<Core::IDAVResource> resource) override {
        Record(deviceId.ToUtf8() + " " + resource->get_URI().ToUtf8());
    }
};

TEST(DAV, ChangeListenersHearTheServedChangesThroughOneRegistrationWithTheService) {
    Network net;
    auto& files = *net.files[0];
    auto one = net.Client();
    auto two = net.Client();
    auto a = vxrt::New<ChangeRecorder>();
    auto b = vxrt::New<ChangeRecorder>();
    // Registering the same listener twice on one client counts once. Listeners on two clients
    // still share one registration with the file service, so the service sees one listener.
    one->RegisterDAVChangeListener(a);
    one->RegisterDAVChangeListener(a);  // once only
    two->RegisterDAVChangeListener(b);
    EXPECT_EQ(files.Listeners().size(), 1u);
    files.Report(u"/changed.txt");
    const auto expected = Utf8(net.servingId) + " /changed.txt";
    EXPECT_EQ(a->WaitFor(1), std::vector<std::string>{expected});
    EXPECT_EQ(b->WaitFor(1), std::vector<std::string>{expected});
    // Delivery happens on a thread other than the test's.
    EXPECT_NE(a->Threads().at(0), std::this_thread::get_id());
    // The reported resource was disposed once it was copied.
    EXPECT_EQ(net.ends.disposedResources.load(), 1);

    // After a is removed, b on two keeps the single registration alive. When b goes too, the
    // registration with the service goes with it.
    one->UnregisterDAVChangeListener(a);
    EXPECT_EQ(files.Listeners().size(), 1u);  // `two` still listens
    two->UnregisterDAVChangeListener(b);
    EXPECT_TRUE(files.Listeners().empty());
    // Reported after every listener has gone. Stopping the client settles anything queued, and a
    // still holds only its first line.
    files.Report(u"/later.txt");
    net.client->Stop();  // delivers or drops whatever is queued
    EXPECT_EQ(a->Lines().size(), 1u);
    net.client->Start();

    auto unknown =
        DAVServiceFactory::CreateDAVClient(vxrt::String(u"nobody"), net.client, vxrt::String());
    // Registering on a device the client does not see fails with NotFound.
    EXPECT_EQ(CodeOf([&] { unknown->RegisterDAVChangeListener(a); }), ErrorCode::NotFound);
}

TEST(DAV, AServingDeviceThatStopsLeavesTheFileServicesItListenedTo) {
    Network net;
    auto dav = net.Client();
    dav->RegisterDAVChangeListener(vxrt::New<ChangeRecorder>());
    EXPECT_EQ(net.files[0]->Listeners().size(), 1u);
    // The registration this device made with its file service is removed when the device stops.
    net.serving->Stop();
    EXPECT_TRUE(net.files[0]->Listeners().empty());
    net.serving->Start();
}

// File contents cross in chunks as the receiving side pulls them: a download stream that has
// given its first bytes has not drained the served stream, and closing it early closes the
// served stream once; an upload reaches the service whole and closes the caller's stream once;
// cancelling an upload between two of its chunks fails it with code 7 and stores nothing.
TEST(DAV, FileContentsCrossInChunksAsTheReceiverPullsThem) {
    Network net;
    // 256 KiB, with bytes that vary by position, so a chunk that is lost, repeated or out of order
    // changes the comparison with big.
    std::string big(256 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7 + i / 1021);
    }
    net.files[0]->Put(u"/big", big);
    auto dav = net.Client();

    auto partly = dav->DownloadFile(vxrt::String(u"/big"), 0, -1);
    auto first = vxrt::Array<std::uint8_t>::New(100);
    // After 100 bytes the served stream is still open, which shows the content was not read
    // through in one go.
    ASSERT_EQ(partly->Read(first, 0, 100), 100);
    EXPECT_EQ(first[99], static_cast<std::uint8_t>(big[99]));
    EXPECT_EQ(net.ends.closedStreams.load(), 0);
    partly->Close();
    // The second Close adds nothing, so the count stays 1.
    partly->Close();
    EXPECT_EQ(net.ends.closedStreams.load(), 1);
    // Reading to the end closes the served stream, giving 2.
    EXPECT_EQ(Read(dav->DownloadFile(vxrt::String(u"/big"), 0, -1)), big);
    EXPECT_EQ(net.ends.closedStreams.load(), 2);

    // Builds an upload stream over big whose first Read runs the hook once (std::exchange clears
    // it). Its Close adds to the shared count.
    const auto source = [&](std::function<void()> afterFirstRead) {
        struct Source final : public vxrt::MemoryStream {
            Source(const std::string& text, std::function<void()> hook, Ends& ends)
                : vxrt::MemoryStream(std::vector<std::uint8_t>(text.begin(), text.end())),
                  m_hook(std::move(hook)),
                  m_ends(ends) {}
            std::int32_t Read(vxrt::Array<std::uint8_t> b, std::int32_t o,
                              std::int32_t n) override {
                const auto got = vxrt::MemoryStream::Read(b, o, n);
                if (m_hook) {
                    std::exchange(m_hook, nullptr)();
                }
                return got;
            }
            void Close() override {
                ++m_ends.closedStreams;
                vxrt::MemoryStream::Close();
            }
            std::function<void()> m_hook;
            Ends& m_ends;
        };
        return vxrt::New<Source>(big, std::move(afterFirstRead), net.ends);
    };
    // With no hook the whole upload arrives and the caller's stream is closed, giving 3.
    dav->UploadFile(vxrt::String(u"/copy"), source({}));
    EXPECT_EQ(net.files[0]->Content(u"/copy"), big);
    EXPECT_EQ(net.ends.closedStreams.load(), 3);
    const auto cancelled = CodeOf([&] {
        // The hook cancels uploads right after the first chunk is read. The upload fails with
        // Cancelled, nothing is stored and the stream is still closed once, giving 4.
        dav->UploadFile(vxrt::String(u"/cancelled"), source([&] {
                            dav->CancelPendingOperations(DAVFileServiceMethodType::UploadFile);
                        }));
    });
    EXPECT_EQ(cancelled, ErrorCode::Cancelled);
    EXPECT_EQ(net.files[0]->Content(u"/cancelled"), "<none>");
    EXPECT_EQ(net.ends.closedStreams.load(), 4);
}

// Cancelling fails the operations of that kind under way at their next step, and nothing else.
TEST(DAV, CancelFailsTheOperationsOfThatKindUnderWayWithCode7) {
    Network net;
    net.files[0]->Put(u"/f", "x");
    auto dav = net.Client();
    // inService opens once both calls are inside the service, and release holds them there until
    // the cancel is issued.
    Latch inService(2);
    Latch release(1);
    net.files[0]->onCall = [&](const std::string& call) {
        if (call.starts_with("Browse") || call.starts_with("DownloadFile")) {
            inService.CountDown();
            release.Wait();
        }
    };
    std::optional<ErrorCode> browse, download;
    std::jthread browsing([&] { browse = CodeOf([&] { dav->Browse(vxrt::String(u"/"), 0); }); });
    std::jthread downloading(
        [&] { download = CodeOf([&] { dav->DownloadFile(vxrt::String(u"/f"), 0, -1); }); });
    // Waiting here makes sure the cancel meets both operations under way, not before they start.
    inService.Wait();
    // Only Browse is cancelled; the download held at the same point finishes normally.
    dav->CancelPendingOperations(DAVFileServiceMethodType::Browse);
    release.CountDown();
    browsing.join();
    downloading.join();
    EXPECT_EQ(browse, ErrorCode::Cancelled);
    EXPECT_EQ(download, std::nullopt);
    // Cleared so that later calls no longer count down or wait on the latches.
    net.files[0]->onCall = nullptr;
    EXPECT_NO_THROW(dav->Browse(vxrt::String(u"/"), 0));  // later operations go on
}

// Clients browse, download and listen while the serving device stops and starts again: every
// operation either succeeds or fails with a core code that says why, and nothing races (the
// test runs under ThreadSanitizer too).
TEST(DAV, ClientsKeepWorkingOrFailCleanlyWhileTheServingDeviceComesAndGoes) {
    Network net;
    net.files[0]->Put(u"/f", "content");
    std::atomic<bool> done{false};
    std::atomic<int> succeeded{0};
    std::vector<std::jthread> clients;
    for (int t = 0; t < 3; ++t) {
        // Each thread uses its own client: thread 0 browses, thread 1 downloads, and thread 2
        // registers and unregisters a listener.
        clients.emplace_back([&, t] {
            auto dav = net.Client();
            auto listener = vxrt::New<ChangeRecorder>();
            while (!done) {
                const auto code = CodeOf([&] {
                    if (t == 0) {
                        dav->Browse(vxrt::String(u"/"), 1);
                    } else if (t == 1) {
                        Read(dav->DownloadFile(vxrt::String(u"/f"), 0, -1));
                    } else {
                        dav->RegisterDAVChangeListener(listener);
                        dav->UnregisterDAVChangeListener(listener);
                    }
                });
                if (!code) {
                    ++succeeded;
                } else {
                    // While the device comes and goes, the only failures allowed are NotFound and
                    // DeviceUnreachable.
                    EXPECT_TRUE(*code == ErrorCode::NotFound ||
                                *code == ErrorCode::DeviceUnreachable)
                        << static_cast<int>(*code);
                }
            }
        });
    }
    // Twenty rounds of stop, report, start, report, so change reports arrive both while the device
    // is stopped and while it is running.
    for (int round = 0; round < 20; ++round) {
        net.serving->Stop();
        net.files[0]->Report(u"/f");
        net.serving->Start();
        net.files[0]->Report(u"/f");
        // Let the clients reach the started device before it stops again.
        const int before = succeeded.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Waits for three more successes before stopping again, so clients get work done on each
        // start. The 2 s deadline keeps the round from hanging if they don't.
        while (succeeded.load() < before + 3 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
    }
    done = true;
    // Clearing the vector joins every thread after done is set, so the final count is complete and
    // no thread still uses net.
    clients.clear();
    EXPECT_GT(succeeded.load(), 0);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting

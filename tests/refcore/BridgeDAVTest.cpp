// DAV end to end, every bridge crossed in one chain: host A's own file service, served by core A
// through CreateDAVService, used by host B through CreateDACClient on core B.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "hostkit/FolderFileService.h"
#include "tests/refcore/BridgeTestSupport.h"
#include "tests/refcore/LineLog.h"
#include "tests/refcore/NativeFileService.h"

namespace Vixora::RefCoreTesting {
namespace {

using Testing::T;

// Reads three bytes at a time, appending only the n bytes each Read reports, until Read fails or
// reports none; "\0\1\2\377" comes back in a call of three bytes and a call of one, and the zero
// bytes survive because append takes the count.
std::string ReadAll(IStream* stream) {
    std::string text;
    char chunk[3];
    ULONG n = 0;
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &n)) && n > 0) {
        text.append(chunk, n);
    }
    return text;
}

// Stat allocates the name with the COM task allocator, so it is copied into a std::string before
// CoTaskMemFree releases it; freeing first would leave the conversion reading freed memory.
std::string StreamName(IStream* stream) {
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    const auto name = Ascii(reinterpret_cast<const VXChar*>(stat.pwcsName));
    CoTaskMemFree(stat.pwcsName);
    return name;
}

// Host A serves `files`; host B sees it and holds a client of it.
struct TwoHosts {
    // Declared first, so it is built before the cores and destroyed after both, which hold a DAV
    // service pointing at it.
    NativeFileService files;
    std::u16string idA = FreshNativeId("host-a");
    // Held by pointer because its parameters, which carry the DAV service, are built in the
    // constructor body, while host B needs only an id.
    std::unique_ptr<HostCore> coreA;
    HostCore coreB{FreshNativeId("host-b")};
    // Owned through Dispose in the destructor, not by a smart pointer.
    IDAVFileService* dav = nullptr;

    TwoHosts() {
        auto params = HostCore::Params(idA);
        // A one-element array holding the DAV service that wraps `files` by address.
        params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
            new IVXService* [1] { CreateDAVService(&files) }, 1));
        coreA = std::make_unique<HostCore>(params);
        (*coreA)->Start();
        coreB->Start();
        // Made only after both cores are started, naming host A by its id.
        dav = CreateDACClient(T(idA.c_str()), coreB.get(), nullptr);
    }
    // The client is disposed before host B's core stops, then host A's core stops.
    ~TwoHosts() {
        dav->Dispose();
        coreB->Stop();
        (*coreA)->Stop();
    }
};

TEST(BridgeDAV, HostBBrowsesDownloadsAndChangesHostAsFiles) {
    TwoHosts hosts;
    auto& files = hosts.files;
    auto* dav = hosts.dav;
    files.Put(u"/a.txt", "alpha");
    files.Put(u"/b.bin", std::string("\0\1\2\377", 4));

    // Depth 1 lists the root's immediate children, expected in the order a.txt, b.bin.
    IDAVResource* root = dav->Browse(VXString(T(u"/")), 1);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsFolder());
    auto children = root->GetChildNodes();
    ASSERT_EQ(children.GetCount(), 2);
    EXPECT_EQ(Ascii(children[0]->GetURI()), "/a.txt");
    EXPECT_EQ(Ascii(children[1]->GetURI()), "/b.bin");
    EXPECT_EQ(Ascii(root->GetUTCResponseTime()), "2026-12-12T16:00:00Z");
    root->Dispose();

    // Offset 0 with length -1 returns the whole file, all four bytes.
    IStream* download = dav->DownloadFile(VXString(T(u"/b.bin")), 0, -1);
    EXPECT_EQ(ReadAll(download), std::string("\0\1\2\377", 4));  // byte-identical
    EXPECT_EQ(StreamName(download), "vx://" + Ascii(hosts.idA) + "/b.bin");
    download->Release();

    IStream* upload = HostKit::MemoryIStream::Create({'n', 'e', 'w'});
    dav->UploadFile(VXString(T(u"/c.txt")), upload);  // takes the caller's reference
    EXPECT_EQ(files.Content(u"/c.txt"), "new");
    IStream* part = HostKit::MemoryIStream::Create({'L', 'P'});
    // A partial upload leaves the caller's reference with the caller.
    dav->UploadPartialFile(VXString(T(u"/a.txt")), part, 1, 2);
    part->Release();
    // Two bytes at offset 1 overwrite "lp" in "alpha", giving "aLPha".
    EXPECT_EQ(files.Content(u"/a.txt"), "aLPha");
    dav->Copy(VXString(T(u"/a.txt")), VXString(T(u"/d.txt")), false);
    dav->Move(VXString(T(u"/d.txt")), VXString(T(u"/e.txt")), true);
    dav->Delete(VXString(T(u"/c.txt")));
    EXPECT_EQ(files.Content(u"/e.txt"), "aLPha");
    EXPECT_EQ(files.Content(u"/d.txt"), "<none>");
    EXPECT_EQ(files.Content(u"/c.txt"), "<none>");
}

TEST(BridgeDAV, CustomPropertiesAreSetReadAndDeletedOnHostAsFiles) {
    TwoHosts hosts;
    hosts.files.Put(u"/a.txt", "alpha");
    IDAVProperty* rating = CreateDAVCustomProperty(T(u"rating"), T(u"urn:lab"));
    rating->SetValue(VXString(T(u"5")));
    hosts.dav->SetProperty(VXString(T(u"/a.txt")), rating);
    // SetProperty leaves the property with the caller, which disposes it.
    rating->Dispose();

    auto names = hosts.dav->GetAdvPropertyNames(VXString(T(u"/a.txt")));
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(Ascii(names[0]->GetName()), "rating");
    EXPECT_EQ(Ascii(names[0]->GetXmlNamespace()), "urn:lab");
    EXPECT_EQ(Ascii(names[0]->GetValue()), "5");
    // With no names and a count of 0 the query returns every custom property, here the one just
    // set.
    IDAVResource* queried = hosts.dav->QueryAdvProperties(VXString(T(u"/a.txt")), nullptr, 0);
    ASSERT_NE(queried, nullptr);
    EXPECT_EQ(queried->GetProperties().GetCount(), 1);
    queried->Dispose();

    // The property read back by name is passed back to name what to delete.
    IDAVProperty* removed[] = {names[0]};
    hosts.dav->DeleteProperty(VXString(T(u"/a.txt")), removed, 1);
    EXPECT_EQ(hosts.dav->GetAdvPropertyNames(VXString(T(u"/a.txt"))).GetCount(), 0);

    IDAVProperty* etag = CreateDAVProperty(DAVPropertyTypes::ETag);
    EXPECT_EQ(Ascii(etag->GetName()), "getetag");
    EXPECT_EQ(Ascii(etag->GetXmlNamespace()), "DAV:");
    etag->Dispose();
}

// Host A's service fails on this path; its code and description must cross both bridges unchanged.
TEST(BridgeDAV, HostAsVXExceptionReachesHostBWithItsCodeAndText) {
    TwoHosts hosts;
    try {
        hosts.dav->Delete(VXString(T(u"/locked")));
        FAIL() << "no failure";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::InternalError);
        EXPECT_EQ(Ascii(e.GetDescription()), "the file is locked");
    }
    // NativeCodeOf yields the code as an int, so the enum is cast to compare.
    EXPECT_EQ(NativeCodeOf([&] { hosts.dav->DownloadFile(VXString(T(u"/none")), 0, -1); }),
              static_cast<int>(VXErrorCode::NotFound));
}

// Each delivery is recorded as "<device id> <uri>", and the delivered resource is disposed here,
// since the listener owns it.
class NativeChangeListener final : public IDAVChangeListener, public LineLog {
public:
    void VX_STDCALL OnObjectsChanged(const VXString& deviceId, IDAVResource* resource) override {
        Record(Ascii(deviceId) + " " + Ascii(resource->GetURI()));
        resource->Dispose();
    }
};

TEST(BridgeDAV, HostAsChangeNotificationsReachHostBsListener) {
    TwoHosts hosts;
    NativeChangeListener listener;
    hosts.dav->RegisterDAVChangeListener(&listener);
    // The count on host A's own service rises to 1 and falls back to 0, showing that registering
    // and unregistering on host B reach A.
    EXPECT_EQ(hosts.files.ListenerCount(), 1u);
    hosts.files.Report(u"/changed.txt");
    EXPECT_EQ(listener.WaitFor(1), std::vector<std::string>{Ascii(hosts.idA) + " /changed.txt"});
    hosts.dav->UnregisterDAVChangeListener(&listener);
    EXPECT_EQ(hosts.files.ListenerCount(), 0u);
}

// A third host serves its own files; CopyRemote on B's client names it by id, and the copy is read
// from that host's service.
TEST(BridgeDAV, CopyRemoteCopiesFromHostAToAThirdHostsFiles) {
    TwoHosts hosts;
    hosts.files.Put(u"/song.mp3", "la la");
    NativeFileService third;
    const auto idC = FreshNativeId("host-c");
    auto params = HostCore::Params(idC);
    params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
        new IVXService* [1] { CreateDAVService(&third) }, 1));
    HostCore coreC(params);
    coreC->Start();
    hosts.dav->CopyRemote(VXString(T(u"/song.mp3")), VXString(T(u"/copy.mp3")),
                          VXString(T(idC.c_str())), false);
    EXPECT_EQ(third.Content(u"/copy.mp3"), "la la");
    coreC->Stop();
}

// The host kit's folder service served by core A: host B's upload arrives in A's folder and comes
// back byte for byte; every stream reference is ended once (the sanitizers watch).
TEST(BridgeDAV, HostBUploadsIntoAndDownloadsFromHostAsFolder) {
    // A fresh id makes the folder unique to the run, so earlier runs leave nothing in it.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vx-bridge-dav-" + Ascii(FreshNativeId("folder")));
    std::filesystem::create_directories(folder);
    const std::u16string idA = FreshNativeId("host-a");
    // The host's own service, which the DAV service serving it never disposes.
    HostKit::FolderFileService* files = HostKit::FolderFileService::Create(folder);
    {
        auto params = HostCore::Params(idA);
        params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
            new IVXService* [1] { CreateDAVService(files) }, 1));
        HostCore coreA(params);
        HostCore coreB(FreshNativeId("host-b"));
        coreA->Start();
        coreB->Start();
        IDAVFileService* dav = CreateDACClient(T(idA.c_str()), coreB.get(), nullptr);
        // The new stream is handed over without a local, since UploadFile takes the caller's
        // reference.
        dav->UploadFile(VXString(T(u"/up.bin")), HostKit::MemoryIStream::Create({'u', 'p', 0}));
        // Reads the stored file straight from disk, trailing zero byte included.
        std::ifstream stored(folder / "up.bin", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), std::string("up\0", 3));
        IStream* back = dav->DownloadFile(VXString(T(u"/up.bin")), 0, -1);
        EXPECT_EQ(ReadAll(back), std::string("up\0", 3));
        back->Release();
        dav->Dispose();
    }
    files->Dispose();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting

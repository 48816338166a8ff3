// Tests of the folder file service: files, folders, listings, properties and change reports.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "platform/ComStreamBase.h"
#include "tests/hostkit/FolderTest.h"

namespace Vixora::HostKit::Testing {
namespace {

// Delivers `good` bytes of 'x', then fails every read; counts its references.
class BrokenStream final : public Platform::ComStreamBase {
public:
    // good is the number of bytes that reads deliver before they start to fail. For example, with
    // 3 << 20 the upload gets 3,145,728 bytes before an error.
    explicit BrokenStream(std::size_t good) : ComStreamBase(1), m_left(good) {}
    long Refs() const { return References(); }
    // Reads fill the buffer with 'x' until m_left reaches zero and then return E_FAIL. No short
    // read comes before the failure, so the caller cannot take it for an end of file. pcbRead is
    // written without a null check, so callers must pass one.
    HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (m_left == 0) {
            return E_FAIL;
        }
        // For example, with cb = 65536 and m_left = 1000, this read returns 1000 and the next one
        // fails.
        const auto n = static_cast<ULONG>(std::min<std::size_t>(cb, m_left));
        std::memset(pv, 'x', n);
        m_left -= n;
        *pcbRead = n;
        return S_OK;
    }
    // These methods refuse, so the service can only read from this stream.
    HRESULT VX_STDCALL Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT VX_STDCALL Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT VX_STDCALL Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

private:
    std::size_t m_left;
};

// Records the URI of every change it hears; `onChange` runs inside the delivery.
class Recorder final : public IDAVChangeListener {
public:
    // The listener disposes each resource it is given. onChange runs after the lock is released,
    // so a callback that leads to another delivery to this recorder cannot block on m_mutex.
    void VX_STDCALL OnObjectsChanged(const VXString& deviceId, IDAVResource* r) override {
        {
            std::lock_guard lock(m_mutex);
            uris.push_back(DAVProperty::Text(r->GetURI()));
            deviceIds.push_back(DAVProperty::Text(deviceId));
        }
        r->Dispose();
        if (onChange) {
            onChange();
        }
    }
    // Returns a copy taken under the lock, so the caller can read it while deliveries from other
    // threads go on.
    std::vector<std::u16string> Uris() {
        std::lock_guard lock(m_mutex);
        return uris;
    }
    std::function<void()> onChange;
    std::vector<std::u16string> uris;
    std::vector<std::u16string> deviceIds;

private:
    std::mutex m_mutex;
};

// The values of a resource's properties by element name.
std::map<std::u16string, std::u16string> PropertiesOf(IDAVResource* r) {
    // Keyed by element name; if a name occurs twice, the later value wins.
    std::map<std::u16string, std::u16string> out;
    VXArray<IDAVProperty*> props = r->GetProperties();
    for (int i = 0; i < props.GetCount(); ++i) {
        out[DAVProperty::Text(props[i]->GetName())] = DAVProperty::Text(props[i]->GetValue());
    }
    return out;
}

// The URIs of a resource and its descendants, depth first.
void Collect(IDAVResource* r, std::vector<std::u16string>& out) {
    // Pre-order: the resource first, then each child's subtree in GetChildNodes order. Nothing is
    // disposed here; Listing disposes only the top resource.
    out.push_back(DAVProperty::Text(r->GetURI()));
    VXArray<IDAVResource*> children = r->GetChildNodes();
    for (int i = 0; i < children.GetCount(); ++i) {
        Collect(children[i], out);
    }
}

std::vector<std::u16string> Listing(IDAVResource* r) {
    std::vector<std::u16string> out;
    Collect(r, out);
    r->Dispose();
    return out;
}

using FolderFileServiceTest = FolderTest;

// A missing folder gives NotFound and a path to a file gives InvalidArgument. Root() is compared
// with the canonical path, so it reports the resolved folder, not the text that was passed in.
TEST_F(FolderFileServiceTest, CreateWantsAnExistingFolder) {
    Put(sandbox / "file", "x");
    const struct {
        fs::path path;
        VXErrorCode code;
    } rows[] = {{sandbox / "missing", VXErrorCode::NotFound},
                {sandbox / "file", VXErrorCode::InvalidArgument}};
    for (const auto& row : rows) {
        EXPECT_EQ(CodeOf([&] { FolderFileService::Create(row.path); }), row.code);
    }
    EXPECT_EQ(service->Root(), fs::canonical(root));
}

TEST_F(FolderFileServiceTest, DownloadsByteRanges) {
    Upload(u"/f.txt", "0123456789");
    const struct {
        long long pos, len;
        const char* expected;
    } rows[] = {{0, -1, "0123456789"}, {3, 4, "3456"}, {8, 100, "89"}, {10, -1, ""}, {0, 0, ""}};
    for (const auto& row : rows) {
        EXPECT_EQ(Download(u"/f.txt", row.pos, row.len), row.expected) << row.pos << "+" << row.len;
    }
    // A negative start, a length below -1 and a start past the size (11 for a 10-byte file) are
    // refused; a start equal to the size is allowed above.
    for (const auto& [pos, len] : {std::pair{-1LL, 1LL}, {0LL, -2LL}, {11LL, -1LL}}) {
        EXPECT_EQ(CodeOf([&, p = pos, n = len] { service->DownloadFile(U(u"/f.txt"), p, n); }),
                  VXErrorCode::InvalidArgument);
    }
    // The stream is read-only and tells its size and name.
    IStream* s = service->DownloadFile(U(u"/f.txt"), 2, 5);
    STATSTG stat{};
    ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(stat.pwcsName)), u"f.txt");
    CoTaskMemFree(stat.pwcsName);
    EXPECT_EQ(s->Write("a", 1, nullptr), STG_E_ACCESSDENIED);
    s->Release();
}

TEST_F(FolderFileServiceTest, UploadReplacesWholeOrNotAtAll) {
    Upload(u"/f.txt", "old content");
    Upload(u"/f.txt", "new");
    EXPECT_EQ(Get(root / "f.txt"), "new");
    // A stream that breaks part-way: the old file stays whole, no temporary file is left, and
    // the caller keeps its reference.
    auto* broken = new BrokenStream(3 << 20);
    std::u16string message;
    EXPECT_EQ(CodeOf([&] { service->UploadFile(U(u"/f.txt"), broken); }, &message),
              VXErrorCode::IOError);
    EXPECT_NE(message.find(u"/f.txt"), std::u16string::npos) << "the message names the path";
    // One reference, the one from new, means the service released every reference it took, even on
    // failure.
    EXPECT_EQ(broken->Refs(), 1);
    broken->Release();
    EXPECT_EQ(Get(root / "f.txt"), "new");
    // Only f.txt remains in root, so no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
    // Where an upload cannot go.
    fs::create_directory(root / "dir");
    const struct {
        const char16_t* uri;
        VXErrorCode code;
    } rows[] = {{u"/dir", VXErrorCode::AccessDenied},
                {u"/", VXErrorCode::AccessDenied},
                {u"/missing/f.txt", VXErrorCode::NotFound},
                {u"/f.txt/sub", VXErrorCode::NotFound}};
    for (const auto& row : rows) {
        auto* s = MemoryIStream::Create(BytesOf("x"));
        EXPECT_EQ(CodeOf([&] { service->UploadFile(U(row.uri), s); }), row.code)
            << fs::path(row.uri).string();
        s->Release();
    }
}

TEST_F(FolderFileServiceTest, PartialUploadsWriteInPlaceAndExtend) {
    const struct {
        long long pos, len;
        const char* data;
        const char* expected;
    } rows[] = {
        {0, -1, "hello", "hello"},    // a new file
        {1, 3, "EYYY", "hEYYo"},      // len bytes of the stream, in place
        {7, -1, "!", "hEYYo\0\0!"},   // beyond the end: a gap of zeros
        {0, 0, "zzz", "hEYYo\0\0!"},  // nothing
    };
    for (const auto& row : rows) {
        auto* s = MemoryIStream::Create(BytesOf(row.data));
        service->UploadPartialFile(U(u"/p.bin"), s, row.pos, row.len);
        // Release returning 0 means the service kept no reference after the call.
        EXPECT_EQ(s->Release(), 0u) << "the caller keeps its reference";
        // The expected texts hold NUL bytes, so their length is given explicitly: 5 for the first
        // two rows, and 8 once the gap exists.
        const std::string expected(row.expected, row.pos == 7 || row.len == 0 ? 8 : 5);
        EXPECT_EQ(Get(root / "p.bin"), expected) << row.pos;
    }
    auto* shortStream = MemoryIStream::Create(BytesOf("ab"));
    // A stream that ends before the requested 5 bytes gives IOError.
    EXPECT_EQ(CodeOf([&] { service->UploadPartialFile(U(u"/p.bin"), shortStream, 0, 5); }),
              VXErrorCode::IOError);
    shortStream->Release();
}

TEST_F(FolderFileServiceTest, FoldersAreMadeAndDeletedWithTheirContent) {
    service->CreateDir(U(u"/a"));
    service->CreateDir(U(u"/a/b"));
    Upload(u"/a/b/f", "x");
    Upload(u"/g", "y");
    // CreateDir on an existing file, a folder or the root gives AlreadyExists. Deleting the root
    // and downloading a folder give AccessDenied.
    const struct {
        std::function<void()> op;
        VXErrorCode code;
    } failures[] = {
        {[&] { service->CreateDir(U(u"/a")); }, VXErrorCode::AlreadyExists},
        {[&] { service->CreateDir(U(u"/g")); }, VXErrorCode::AlreadyExists},
        {[&] { service->CreateDir(U(u"/")); }, VXErrorCode::AlreadyExists},
        {[&] { service->CreateDir(U(u"/x/y")); }, VXErrorCode::NotFound},
        {[&] { service->Delete(U(u"/nothing")); }, VXErrorCode::NotFound},
        {[&] { service->Delete(U(u"/")); }, VXErrorCode::AccessDenied},
        {[&] { service->DownloadFile(U(u"/a"), 0, -1); }, VXErrorCode::AccessDenied},
        {[&] { service->DownloadFile(U(u"/none"), 0, -1); }, VXErrorCode::NotFound},
        {[&] { service->Browse(U(u"/none"), 0); }, VXErrorCode::NotFound},
    };
    for (std::size_t i = 0; i < std::size(failures); ++i) {
        EXPECT_EQ(CodeOf(failures[i].op), failures[i].code) << "case " << i;
    }
    // Deleting /a removes /a/b and its file as well, so root ends up empty.
    service->Delete(U(u"/a"));
    service->Delete(U(u"/g"));
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(FolderFileServiceTest, MovesAndCopiesFilesAndFolders) {
    struct Row {
        bool move;
        const char16_t* src;
        const char16_t* dest;
        bool overwrite;
        // nullopt means the operation must succeed.
        std::optional<VXErrorCode> code;
    };
    // Rows run in order on shared state. Copy /d makes /d2/f ("in d"), the overwrite copy makes it
    // "top", /d2 moves to /e, and then the file /f replaces the folder /e. The remaining rows must
    // fail without changing anything.
    const Row rows[] = {
        {false, u"/d", u"/d2", false, std::nullopt},  // a folder with content
        {false, u"/f", u"/d2/f", false, VXErrorCode::AlreadyExists},
        {false, u"/f", u"/d2/f", true, std::nullopt},
        {true, u"/d2", u"/e", false, std::nullopt},
        {true, u"/f", u"/e", false, VXErrorCode::AlreadyExists},
        {true, u"/f", u"/e", true, std::nullopt},  // a file replaces a folder
        {true, u"/nothing", u"/x", false, VXErrorCode::NotFound},
        {true, u"/d", u"/none/x", false, VXErrorCode::NotFound},
        {true, u"/d", u"/d/in", false, VXErrorCode::InvalidArgument},
        {false, u"/d", u"/d", true, VXErrorCode::InvalidArgument},
        {true, u"/", u"/x", false, VXErrorCode::AccessDenied},
    };
    // Must reports the exception's message if the setup fails.
    Must([&] { service->CreateDir(U(u"/d")); });
    Upload(u"/d/f", "in d");
    Upload(u"/f", "top");
    for (const Row& row : rows) {
        std::u16string message;
        const auto code = CodeOf(
            [&] {
                if (row.move) {
                    service->Move(U(row.src), U(row.dest), row.overwrite);
                } else {
                    service->Copy(U(row.src), U(row.dest), row.overwrite);
                }
            },
            &message);
        std::string text;
        HostKitError::Utf8(message, text);
        EXPECT_EQ(code, row.code) << (row.move ? "move " : "copy ") << fs::path(row.src).string()
                                  << " to " << fs::path(row.dest).string() << ": " << text;
    }
    EXPECT_EQ(Get(root / "d" / "f"), "in d");
    EXPECT_EQ(Get(root / "e"), "top");
    EXPECT_FALSE(fs::exists(root / "f"));
    EXPECT_FALSE(fs::exists(root / "d2"));
    // /e is now a file, and /d2 and /f are gone.
    EXPECT_EQ(Listing(service->Browse(U(u"/"), -1)),
              (std::vector<std::u16string>{u"/", u"/d", u"/d/f", u"/e"}));
}

TEST_F(FolderFileServiceTest, BrowseListsByDepthWithTheStandardProperties) {
    service->CreateDir(U(u"/a"));
    service->CreateDir(U(u"/a/b"));
    Upload(u"/a/b/deep.txt", "1234");
    Upload(u"/top.json", "{}");
    Upload(u"/100%25", "percent");
    // The expected URIs are in name order within each folder. The file named 100% is listed
    // percent-encoded, as /100%25. Depth 0 is the resource alone, 1 adds its children, 2 adds
    // grandchildren, and -1 lists everything.
    const struct {
        int depth;
        std::vector<std::u16string> uris;
    } rows[] = {
        {0, {u"/"}},
        {1, {u"/", u"/100%25", u"/a", u"/top.json"}},
        {2, {u"/", u"/100%25", u"/a", u"/a/b", u"/top.json"}},
        {-1, {u"/", u"/100%25", u"/a", u"/a/b", u"/a/b/deep.txt", u"/top.json"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Listing(service->Browse(U(u"/"), row.depth)), row.uris) << "depth " << row.depth;
    }
    EXPECT_EQ(Download(u"/100%25"), "percent") << "a listed URI reads back";

    IDAVResource* file = service->Browse(U(u"/a/b/deep.txt"), 0);
    EXPECT_FALSE(file->IsFolder());
    auto props = PropertiesOf(file);
    EXPECT_EQ(props[u"displayname"], u"deep.txt");
    EXPECT_EQ(props[u"getcontentlength"], u"4");
    EXPECT_EQ(props[u"getcontenttype"], u"text/plain");
    EXPECT_EQ(props[u"resourcetype"], u"");
    // 29 characters is the length of an RFC 1123 date, such as the one used in the filter test
    // below; 20 is the length of an ISO 8601 UTC time such as its other form.
    EXPECT_EQ(props[u"getlastmodified"].size(), 29u) << "RFC 1123, GMT";
    EXPECT_EQ(props[u"creationdate"].size(), 20u) << "ISO 8601, UTC";
    EXPECT_EQ(props[u"getetag"].front(), u'"');
    EXPECT_FALSE(DAVProperty::Text(file->GetUTCResponseTime()).empty());
    file->Dispose();
    IDAVResource* folder = service->Browse(U(u"/a"), 0);
    EXPECT_TRUE(folder->IsFolder());
    props = PropertiesOf(folder);
    EXPECT_EQ(props[u"resourcetype"], u"collection");
    // Folders have no content length.
    EXPECT_EQ(props.count(u"getcontentlength"), 0u);
    folder->Dispose();
    // An etag changes with the content.
    auto tag = [&] {
        IDAVResource* r = service->Browse(U(u"/top.json"), 0);
        const auto t = PropertiesOf(r)[u"getetag"];
        r->Dispose();
        return t;
    };
    const auto before = tag();
    Upload(u"/top.json", "{\"k\": 1}");
    // The content grows from 2 to 8 bytes, and the tag must change with it.
    EXPECT_NE(tag(), before);
}

TEST_F(FolderFileServiceTest, FilteredBrowseKeepsWhatChangedAndTheAskedProperties) {
    service->CreateDir(U(u"/old"));
    Upload(u"/old/o", "o");
    service->CreateDir(U(u"/mixed"));
    Upload(u"/mixed/o", "o");
    Upload(u"/mixed/n", "n");
    // 1000 days before now, for both folders and the file inside each, while /mixed/n keeps the
    // time of its upload.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 1000);
    for (const char* p : {"old/o", "old", "mixed/o", "mixed"}) {
        std::error_code ec;
        fs::last_write_time(root / p, longAgo, ec);
        if (ec) {
            GTEST_SKIP() << "the file system keeps the time of " << p << ": " << ec.message();
        }
    }
    const DAVPropertyTypes wanted[] = {DAVPropertyTypes::ContentLength};
    // The same time is given in ISO 8601 and in RFC 1123 form, and both must filter alike.
    for (const char16_t* since : {u"2025-06-01T00:00:00Z", u"Sun, 01 Jun 2025 00:00:00 GMT"}) {
        IDAVResource* r = service->Browse(U(u"/"), U(since), -1, wanted, 1);
        VXArray<IDAVResource*> top = r->GetChildNodes();
        ASSERT_EQ(top.GetCount(), 1) << fs::path(DAVProperty::Text(top[1]->GetURI())).string();
        // /mixed is kept although its own time is old, because a descendant changed; /old and all
        // of its content are dropped.
        EXPECT_EQ(DAVProperty::Text(top[0]->GetURI()), u"/mixed");
        VXArray<IDAVResource*> inner = top[0]->GetChildNodes();
        ASSERT_EQ(inner.GetCount(), 1);
        EXPECT_EQ(DAVProperty::Text(inner[0]->GetURI()), u"/mixed/n");
        // Only the asked ContentLength property is returned, and /mixed/o is filtered out.
        EXPECT_EQ(PropertiesOf(inner[0]),
                  (std::map<std::u16string, std::u16string>{{u"getcontentlength", u"1"}}));
        r->Dispose();
    }
    // An empty time means no filter: /, /mixed, its two files, /old and /old/o.
    EXPECT_EQ(Listing(service->Browse(U(u"/"), VXString(), -1, nullptr, 0)).size(), 6u)
        << "no time: everything";
    // A time in neither format is refused.
    EXPECT_EQ(CodeOf([&] { service->Browse(U(u"/"), U(u"yesterday"), 1, nullptr, 0); }),
              VXErrorCode::InvalidArgument);
}

TEST_F(FolderFileServiceTest, CustomPropertiesPersistFollowMovesAndStayHidden) {
    Upload(u"/f", "x");
    IDAVProperty* color =
        DAVProperty::Create({DAVPropertyTypes::Custom, u"color", u"urn:x", u"red"});
    auto* size = DAVProperty::Create({DAVPropertyTypes::Custom, u"size", u"urn:x", u"L\t\n%"});
    IDAVProperty* both[] = {color, size};
    service->SetProperty(U(u"/f"), both, 2);
    color->SetValue(U(u"blue"));
    // Setting a property with the same name and namespace again replaces its value: color becomes
    // blue.
    service->SetProperty(U(u"/f"), color);  // replaces the value of the same name
    // Standard properties are the file system's; resources must exist.
    auto* standard =
        DAVProperty::Create({DAVPropertyTypes::DisplayName, u"displayname", u"DAV:", u"y"});
    // Standard DAV properties cannot be set, and a missing resource gives NotFound.
    EXPECT_EQ(CodeOf([&] { service->SetProperty(U(u"/f"), standard); }), VXErrorCode::AccessDenied);
    EXPECT_EQ(CodeOf([&] { service->SetProperty(U(u"/none"), color); }), VXErrorCode::NotFound);
    standard->Dispose();

    // A new service on the same folder reads them back, and the store is nowhere to be seen.
    service->Dispose();
    service = FolderFileService::Create(root);
    service->Move(U(u"/f"), U(u"/g"), false);
    VXArray<IDAVProperty*> names = service->GetAdvPropertyNames(U(u"/g"));
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(DAVProperty::Text(names[0]->GetName()), u"color");
    EXPECT_EQ(DAVProperty::Text(names[0]->GetXmlNamespace()), u"urn:x");
    DAVPropertyTypes custom[] = {DAVPropertyTypes::Custom};
    IDAVResource* r = service->QueryAdvProperties(U(u"/g"), custom, 1);
    EXPECT_EQ(PropertiesOf(r), (std::map<std::u16string, std::u16string>{{u"color", u"blue"},
                                                                         {u"size", u"L\t\n%"}}));
    r->Dispose();
    // The property store does not show in listings: only /g is listed.
    EXPECT_EQ(Listing(service->Browse(U(u"/"), 1)), (std::vector<std::u16string>{u"/", u"/g"}));

    // The copy carries both properties to /h; deleting color from /g leaves /h with both.
    service->Copy(U(u"/g"), U(u"/h"), false);
    service->DeleteProperty(U(u"/g"), &color, 1);
    EXPECT_EQ(service->GetAdvPropertyNames(U(u"/g")).GetCount(), 1);
    EXPECT_EQ(service->GetAdvPropertyNames(U(u"/h")).GetCount(), 2);
    service->Delete(U(u"/h"));
    Upload(u"/h", "new");
    // A file uploaded under a deleted name starts with no properties.
    EXPECT_EQ(service->GetAdvPropertyNames(U(u"/h")).GetCount(), 0) << "deleted with the file";
    color->Dispose();
    size->Dispose();
}

TEST_F(FolderFileServiceTest, EveryChangeReachesEveryListenerWhichMayCallBack) {
    Recorder first, second;
    service->RegisterDAVChangeListener(&first);
    // The second registration of the same listener must not add a second delivery.
    service->RegisterDAVChangeListener(&first);  // once only
    service->RegisterDAVChangeListener(&second);
    // A listener calling back into the service from inside a delivery, and from another thread.
    second.onChange = [&] {
        service->Browse(U(u"/"), 1)->Dispose();
        std::thread([&] { service->Browse(U(u"/"), 0)->Dispose(); }).join();
    };
    IDAVProperty* prop = DAVProperty::Create({DAVPropertyTypes::Custom, u"p", u"urn:x", u"v"});
    service->CreateDir(U(u"/d"));
    Upload(u"/d/f", "x");
    auto* part = MemoryIStream::Create(BytesOf("y"));
    service->UploadPartialFile(U(u"/d/f"), part, 1, -1);
    part->Release();
    service->SetProperty(U(u"/d/f"), prop);
    service->DeleteProperty(U(u"/d/f"), &prop, 1);
    service->Copy(U(u"/d/f"), U(u"/c"), false);
    service->Move(U(u"/c"), U(u"/m"), false);
    service->Delete(U(u"/d"));
    prop->Dispose();
    // One report per change, on the changed URI: Copy reports its destination /c, and Move reports
    // both its source /c and its destination /m.
    const std::vector<std::u16string> expected = {u"/d", u"/d/f", u"/d/f", u"/d/f", u"/d/f",
                                                  u"/c", u"/c",   u"/m",   u"/d"};
    EXPECT_EQ(first.Uris(), expected);
    EXPECT_EQ(second.Uris(), expected);
    EXPECT_EQ(first.deviceIds.front(), u"");
    // A failed operation changes nothing and reports nothing; a listener that is gone hears no
    // more, also when it unregisters itself inside a delivery.
    EXPECT_TRUE(CodeOf([&] { service->Delete(U(u"/d")); }).has_value());
    // /x reaches only second, which unregisters itself while handling it, so /y reaches no
    // listener: second gains one entry and first none.
    second.onChange = [&] { service->UnregisterDAVChangeListener(&second); };
    service->UnregisterDAVChangeListener(&first);
    service->CreateDir(U(u"/x"));
    service->CreateDir(U(u"/y"));
    EXPECT_EQ(first.Uris().size(), expected.size());
    EXPECT_EQ(second.Uris().size(), expected.size() + 1);
}

TEST_F(FolderFileServiceTest, CopyRemoteIsRefusedAndCancelHasNothingToCancel) {
    Upload(u"/f", "x");
    std::u16string message;
    // CopyRemote is not supported, and its message names the source path.
    EXPECT_EQ(CodeOf([&] { service->CopyRemote(U(u"/f"), U(u"/g"), U(u"dev-9"), true); }, &message),
              VXErrorCode::NotSupported);
    EXPECT_NE(message.find(u"/f"), std::u16string::npos);
    // Cancelling for each method type from 0 to 12 must leave the file as it was.
    for (int m = 0; m <= 12; ++m) {
        service->CancelPendingOperations(static_cast<DAVFileServiceMethodType>(m));
    }
    EXPECT_EQ(Download(u"/f"), "x");
}

TEST_F(FolderFileServiceTest, ConcurrentClientsSeeWholeFiles) {
    Upload(u"/shared", std::string(1000, 'a'));
    std::vector<std::thread> threads;
    std::atomic<int> torn{0};
    std::atomic<int> refused{0};
    // Four threads run 20 rounds each. Each round uploads 1000 copies of the thread's own letter,
    // downloads the file, and makes and deletes the thread's own folder (/t0 to /t3), so only
    // /shared is contended.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const char c = static_cast<char>('a' + t);
            const std::u16string dir = u"/t" + std::u16string(1, static_cast<char16_t>(u'0' + t));
            for (int i = 0; i < 20; ++i) {
                // Windows may refuse to replace a file that another client is reading, or to open
                // one that is being replaced; a download that succeeds sees a whole file.
                std::string seen;
                auto* data = MemoryIStream::Create(Bytes(1000, static_cast<std::uint8_t>(c)));
                // The stream is released whether or not the upload threw, because CodeOf catches
                // the exception.
                const bool uploaded = !CodeOf([&] { service->UploadFile(U(u"/shared"), data); });
                data->Release();  // lent for the call
                const bool ok =
                    uploaded && !CodeOf([&] {
                        IStream* s = service->DownloadFile(U(u"/shared"), 0, -1);
                        char buffer[256];
                        ULONG got = 0;
                        while (SUCCEEDED(s->Read(buffer, sizeof buffer, &got)) && got > 0) {
                            seen.append(buffer, got);
                        }
                        s->Release();
                    }) &&
                    !CodeOf([&] { service->CreateDir(U(dir)); }) &&
                    !CodeOf([&] { service->Delete(U(dir)); }) &&
                    !CodeOf([&] { service->Browse(U(u"/"), -1)->Dispose(); });
                if (!ok) {
                    ++refused;
                } else if (seen.size() != 1000 ||
                           seen.find_first_not_of(seen[0]) != std::string::npos) {
                    ++torn;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(torn.load(), 0) << "an upload replaces a file in one step";
#if !defined(_WIN32)
    // On other systems, every round must succeed.
    EXPECT_EQ(refused.load(), 0);
#endif
    for (const auto& e : fs::directory_iterator(root)) {
        // rfind with a position of 0 tests whether the name starts with the prefix.
        EXPECT_NE(e.path().filename().string().rfind(".vxhostkit-tmp", 0), 0u)
            << "a temporary file is left: " << e.path().filename().string();
    }
}

}  // namespace
}  // namespace Vixora::HostKit::Testing

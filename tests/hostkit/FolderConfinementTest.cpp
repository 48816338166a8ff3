// Tests that no URI reaches outside the served folder: hostile texts and symbolic links.
#include <gtest/gtest.h>

#include <map>

#include "tests/hostkit/FolderTest.h"

namespace Vixora::HostKit::Testing {
namespace {

// Every entry below `dir` (links not followed) with its kind, content or link target.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    // Keys are paths relative to `dir` and the map is ordered, so two snapshots are equal only
    // when the same entries exist with the same kind and the same content or link target.
    std::map<std::string, std::string> out;
    // A recursive_directory_iterator does not follow directory symlinks by default, so a link such
    // as root/out is recorded as a link and the folder it points to is not entered through it.
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        const auto rel = fs::relative(it->path(), dir).generic_string();
        // symlink_status classifies the entry itself, so a link is seen as a link even when it
        // dangles or points to a folder.
        const auto status = it->symlink_status();
        if (fs::is_symlink(status)) {
            // The prefixes keep kinds apart: a file whose content is "dir" still differs from a
            // folder.
            out[rel] = "link " + fs::read_symlink(it->path()).generic_string();
        } else if (fs::is_directory(status)) {
            out[rel] = "dir";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            out[rel] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

// One hostile URI and the error code that every operation must throw for it.
struct Hostile {
    std::u16string uri;
    VXErrorCode code;
};

// Texts refused before anything is looked up.
std::vector<Hostile> HostileTexts() {
    // Most rows expect InvalidArgument. Only names of the service's own hidden entries expect
    // AccessDenied, and the rows show that the check applies in any letter case and after percent
    // decoding.
    const auto invalid = VXErrorCode::InvalidArgument;
    std::vector<Hostile> rows = {
        {u"..", invalid},
        {u"/../outside/secret", invalid},
        {u"/good/../../outside", invalid},
        {u"/./good", invalid},
        {u"/good/.", invalid},
        {u"%2e%2e/outside/secret", invalid},
        {u"/%2E%2E%2Foutside", invalid},
        {u"/%2e./outside", invalid},
        {u"/%252e%252e/outside/secret", invalid},
        {u"/%25252e%25252e/outside", invalid},
        {u"..\\outside\\secret", invalid},
        {u"/sub\\..\\..\\outside", invalid},
        {u"/%5c..%5coutside", invalid},
        {u"/%2F..%2Foutside", invalid},
        {u"/x%00y", invalid},
        {u"/x%0Ay", invalid},
        {u"/%", invalid},
        {u"/%zz", invalid},
        {u"/%2", invalid},
        {u"C:/Windows", invalid},
        {u"C:\\Windows", invalid},
        {u"file:///etc/passwd", invalid},
        {u"//?/C:/x", invalid},
        {u"/con", invalid},
        {u"/NUL.txt", invalid},
        {u"/name.", invalid},
        {u"/name ", invalid},
        {u"/\xD800", invalid},
        {u"/%C0%AE%C0%AE/outside", invalid},  // overlong UTF-8 for ".."
        {u"/%FF", invalid},
        {u"/" + std::u16string(256, u'a'), invalid},
        {u"/.vxhostkit-properties", VXErrorCode::AccessDenied},
        {u"/sub/.VXHOSTKIT-tmp-1", VXErrorCode::AccessDenied},
        {u"/%2evxhostkit-properties", VXErrorCode::AccessDenied},
    };
    // 300 segments of 9 code units each come to 2700 code units, and each segment on its own is a
    // plain name.
    std::u16string deep;
    for (int i = 0; i < 300; ++i) {
        deep += u"/abcdefgh";
    }
    rows.push_back({deep, invalid});
    // 7000 slashes are expected to be refused, although OrdinaryNamesStillWork shows that a short
    // run of slashes, as in //sub///x, is accepted.
    rows.push_back({std::u16string(7000, u'/'), invalid});
    return rows;
}

// Every operation that takes a URI, with `uri` in each of its places and a valid partner.
std::vector<std::pair<std::string, std::function<void(IDAVFileService&, const VXString&)>>>
Operations() {
    // Made per call: the module allocator's count must be back where it was when a test ends.
    const auto good = [] { return VXString(T(u"/good")); };
    // /good exists and /fresh does not. In "from" rows the hostile URI is the source, and in "to"
    // rows it is the destination, so the partner argument is never the cause of the error.
    const auto fresh = [] { return VXString(T(u"/fresh")); };
    return {
        {"DownloadFile", [](IDAVFileService& s, const VXString& u) { s.DownloadFile(u, 0, -1); }},
        {"UploadFile",
         [](IDAVFileService& s, const VXString& u) {
             // The stream is released on both paths because the service only borrows it; on a
             // throw it is released before rethrowing, so CodeOf still sees the code.
             auto* data = MemoryIStream::Create(BytesOf("bad"));
             try {
                 s.UploadFile(u, data);
             } catch (...) {
                 data->Release();  // lent for the call
                 throw;
             }
             data->Release();
         }},
        {"UploadPartialFile",
         [](IDAVFileService& s, const VXString& u) {
             auto* data = MemoryIStream::Create(BytesOf("bad"));
             try {
                 s.UploadPartialFile(u, data, 0, -1);
             } catch (...) {
                 data->Release();
                 throw;
             }
             data->Release();
         }},
        {"Delete", [](IDAVFileService& s, const VXString& u) { s.Delete(u); }},
        {"CreateDir", [](IDAVFileService& s, const VXString& u) { s.CreateDir(u); }},
        {"Move from", [=](IDAVFileService& s, const VXString& u) { s.Move(u, fresh(), true); }},
        {"Move to", [=](IDAVFileService& s, const VXString& u) { s.Move(good(), u, true); }},
        {"Copy from", [=](IDAVFileService& s, const VXString& u) { s.Copy(u, fresh(), true); }},
        {"Copy to", [=](IDAVFileService& s, const VXString& u) { s.Copy(good(), u, true); }},
        {"Browse", [](IDAVFileService& s, const VXString& u) { s.Browse(u, -1)->Dispose(); }},
        {"GetAdvPropertyNames",
         [](IDAVFileService& s, const VXString& u) { s.GetAdvPropertyNames(u); }},
        {"QueryAdvProperties",
         [](IDAVFileService& s, const VXString& u) { s.QueryAdvProperties(u, nullptr, 0); }},
        {"SetProperty",
         [](IDAVFileService& s, const VXString& u) {
             // The property is disposed here on both paths, as with the streams above.
             IDAVProperty* p = DAVProperty::Create({DAVPropertyTypes::Custom, u"n", u"x", u"v"});
             try {
                 s.SetProperty(u, p);
             } catch (...) {
                 p->Dispose();
                 throw;
             }
             p->Dispose();
         }},
    };
}

class FolderConfinementTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        // outside sits beside root in the sandbox: it holds what hostile URIs try to reach, and
        // its known contents let the tests check that nothing was read or changed.
        fs::create_directories(sandbox / "outside" / "deeper");
        Put(sandbox / "outside" / "secret", "secret");
        Put(sandbox / "outside" / "deeper" / "more", "more");
        fs::create_directories(root / "sub");
        Put(root / "good", "good");
    }

    // Runs every operation on every row; each must throw the row's code and leave the whole
    // sandbox, the served folder included, as it was.
    void ExpectRefused(const std::vector<Hostile>& rows) {
        // The snapshot covers the whole sandbox, not just root, so a write that escaped root would
        // also show as a difference.
        const auto before = Snapshot(sandbox);
        for (const auto& row : rows) {
            // Operations() is called for each row, so the partner strings are created and freed
            // within that row.
            for (const auto& [name, op] : Operations()) {
                std::string shown;
                // Trimmed to 60 code units, so the 2700 and 7000 code unit rows give a short
                // trace.
                HostKitError::Utf8(row.uri.substr(0, 60), shown);
                SCOPED_TRACE(name + " on '" + shown + "'");
                // The structured binding `op` is reached through an init-capture, because lambdas
                // cannot capture structured bindings before C++20.
                EXPECT_EQ(CodeOf([&, &call = op] { call(*service, U(row.uri)); }), row.code);
            }
        }
        // A single comparison after all rows catches a change made by any operation on any row.
        EXPECT_EQ(Snapshot(sandbox), before);
    }
};

TEST_F(FolderConfinementTest, HostileTextsAreRefusedAndTouchNothing) {
    ExpectRefused(HostileTexts());
}

TEST_F(FolderConfinementTest, SymbolicLinksAreNeverFollowed) {
    std::error_code ec;
    // Only this first link is made with an error_code, so a system that cannot make links skips
    // the test; the later calls throw if they fail.
    fs::create_directory_symlink(sandbox / "outside", root / "out", ec);
    if (ec) {
        GTEST_SKIP() << "no symbolic links here: " << ec.message();
    }
    fs::create_symlink(sandbox / "outside" / "secret", root / "secret-link");
    // dangling points to a file in outside that does not exist, so an upload that followed it
    // would create that file outside root.
    fs::create_symlink(sandbox / "outside" / "new", root / "dangling");
    // This link leads back into root and is still denied, so the rows expect any link to be
    // refused, wherever it points.
    fs::create_directory_symlink(root / "sub", root / "inside-link");  // even one that stays in
    // nested is a link below a real folder, so the check must cover every segment of the path, not
    // only the first or the last.
    fs::create_directory_symlink(sandbox / "outside", root / "sub" / "nested");
    const auto denied = VXErrorCode::AccessDenied;
    ExpectRefused({
        {u"/out", denied},
        {u"/out/secret", denied},
        {u"/out/deeper/more", denied},
        {u"/out/new", denied},
        {u"/secret-link", denied},
        {u"/dangling", denied},
        {u"/inside-link", denied},
        {u"/inside-link/x", denied},
        {u"/sub/nested/secret", denied},
    });
    // Listings leave links out; deleting a folder that holds one removes the link only.
    IDAVResource* r = service->Browse(U(u"/"), -1);
    VXArray<IDAVResource*> children = r->GetChildNodes();
    EXPECT_EQ(children.GetCount(), 2) << "/good and /sub";
    r->Dispose();
    // /sub holds only the nested link, so the copy comes out as an empty folder.
    service->Copy(U(u"/sub"), U(u"/copy"), false);
    EXPECT_TRUE(fs::is_empty(root / "copy")) << "a copy leaves links out";
    // Deleting /sub must remove the nested link itself, and the checks below show that the files
    // behind it survive.
    service->Delete(U(u"/sub"));
    EXPECT_EQ(Get(sandbox / "outside" / "secret"), "secret");
    EXPECT_EQ(Get(sandbox / "outside" / "deeper" / "more"), "more");
}

TEST_F(FolderConfinementTest, OrdinaryNamesStillWork) {
    // Near misses of the hostile texts that name plain resources inside.
    const std::u16string uris[] = {u"/..a",         u"/a..b",          u"/.hidden",
                                   u"/%2ehidden",   u"/100%25",        u"/sp ace",
                                   u"/uml%C3%A4ut", u"/\u00e9t\u00e9", u"//sub///x"};
    // Each name is uploaded and read back. /..a and /a..b pass while dot-only segments are
    // refused, and /%2ehidden decodes to the same file as /.hidden.
    for (const auto& uri : uris) {
        std::string shown;
        HostKitError::Utf8(uri, shown);
        SCOPED_TRACE(shown);
        // ASSERT stops on the first refused name, since its download would fail as well.
        ASSERT_EQ(CodeOf([&] { Upload(uri, "ok"); }), std::nullopt);
        EXPECT_EQ(Download(uri), "ok");
    }
    EXPECT_EQ(Get(root / ".hidden"), "ok");
    // /100%25 is decoded once, to a file named 100%.
    EXPECT_EQ(Get(root / "100%"), "ok");
    // The run of slashes in //sub///x resolves to sub/x.
    EXPECT_EQ(Get(root / "sub" / "x"), "ok");
    EXPECT_EQ(Get(root / fs::path(u8"umläut")), "ok");
}

}  // namespace
}  // namespace Vixora::HostKit::Testing

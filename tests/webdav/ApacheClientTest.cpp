// The core's DAV client against Apache httpd with mod_dav (Digest authentication on): every
// file-service operation, the failures Apache answers, and refused credentials. Run by
// apache-client.sh, which starts the server and passes its URL and share folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "hostkit/MemoryIStream.h"
#include "tests/refcore/BridgeTestSupport.h"
#include "tests/webdav/ClientTestSupport.h"
#include "tests/webdav/ServedFolder.h"

namespace Vixora::WebDAVTesting {
namespace {

namespace fs = std::filesystem;
using RefCoreTesting::HostCore;

// An unset variable reads as an empty string, which SetUp uses to skip the tests outside the
// script.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A started device with the given credentials and its client of Apache's share.
class ApacheClient {
public:
    explicit ApacheClient(ICredentialsProvider* credentials) {
        // The counter gives each core in the process its own name, since one test builds several
        // clients.
        static int n = 0;
        auto params =
            HostCore::Params(u"apache-client-" + std::u16string(Vx(std::to_string(n++)).get()));
        params.credentialsProvider = credentials;
        m_core = std::make_unique<HostCore>(params);
        (*m_core)->Start();
        // The core is kept as a member so it outlives the client built on it.
        m_dav = CreateDACClient(Vx(Env("VX_APACHE_URL")).get(), m_core->get(), nullptr);
    }
    // Only the client is disposed here; members are destroyed after this body runs, so the core
    // goes after its client.
    ~ApacheClient() { m_dav->Dispose(); }
    // Lets tests call file-service methods as dav->Method(...).
    IDAVFileService* operator->() const { return m_dav; }

private:
    std::unique_ptr<HostCore> m_core;
    IDAVFileService* m_dav = nullptr;
};

class ApacheClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Env("VX_APACHE_URL").empty()) {
            GTEST_SKIP() << "run by apache-client.sh";
        }
    }
    std::string Content(const std::string& p) const {
        const fs::path file = fs::path(Env("VX_APACHE_SHARE")) / p;
        if (!fs::exists(file)) {
            return "<none>";
        }
        std::ifstream in(file, std::ios::binary);
        // Reads the bytes Apache stored on disk, so the checks do not rest on what the client
        // itself reports.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void EveryOperation(ApacheClient& dav);
    Account m_right{Env("VX_APACHE_USER"), Env("VX_APACHE_PASSWORD")};
};

TEST_F(ApacheClientTest, EveryOperationOnApache) {
    ApacheClient dav(&m_right);
    // Running the operations inside FailureOf turns a thrown VXException into a failed expectation
    // that shows its description.
    EXPECT_EQ(FailureOf([&] { EveryOperation(dav); }).second, "no failure");
}

void ApacheClientTest::EveryOperation(ApacheClient& dav) {
    dav->CreateDir(Vx("/t"));
    const std::string text = "0123456789abcdef";
    dav->UploadFile(Vx("/t/f.txt"), Memory(text));
    EXPECT_EQ(Content("t/f.txt"), text);
    struct Range {
        long long pos;
        long long len;
        std::string expected;
    };
    // A length of -1 reads to the end; the last range asks for 10 bytes at offset 15 of the
    // 16-byte text and gets only "f".
    const Range ranges[] = {{0, -1, text}, {4, 3, "456"}, {10, -1, "abcdef"}, {15, 10, "f"}};
    for (const auto& r : ranges) {
        EXPECT_EQ(ReadAll(dav->DownloadFile(Vx("/t/f.txt"), r.pos, r.len)), r.expected)
            << r.pos << "+" << r.len;
    }
    IStream* part = Memory("XY");
    // Writes two bytes at offset 2, so "0123…" becomes "01XY4…" while the rest of the file stays
    // as it was.
    dav->UploadPartialFile(Vx("/t/f.txt"), part, 2, 2);
    // Unlike the streams handed to UploadFile, this one is released by the test after the call.
    part->Release();
    EXPECT_EQ(Content("t/f.txt"), "01XY456789abcdef");

    dav->CreateDir(Vx("/t/sub"));
    dav->UploadFile(Vx("/t/sub/g.txt"), Memory("g"));
    // Depth 1 returns only the direct children.
    IDAVResource* root = dav->Browse(Vx("/t"), 1);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsFolder());
    std::map<std::string, bool> children;
    for (int i = 0; i < root->GetChildNodes().GetCount(); ++i) {
        // Keying by URI makes the check independent of the order in which children arrive.
        children[Ascii(root->GetChildNodes()[i]->GetURI())] = root->GetChildNodes()[i]->IsFolder();
    }
    root->Dispose();
    EXPECT_EQ(children, (std::map<std::string, bool>{{"/t/f.txt", false}, {"/t/sub", true}}));
    // With depth -1, the subfolder's own child comes back too; only g.txt is a grandchild, so the
    // count is 1.
    IDAVResource* deep = dav->Browse(Vx("/t"), -1);
    ASSERT_EQ(deep->GetChildNodes().GetCount(), 2);
    int grandchildren = 0;
    for (int i = 0; i < deep->GetChildNodes().GetCount(); ++i) {
        grandchildren += deep->GetChildNodes()[i]->GetChildNodes().GetCount();
    }
    EXPECT_EQ(grandchildren, 1);
    deep->Dispose();

    dav->Copy(Vx("/t/sub"), Vx("/t/copy"), false);
    EXPECT_EQ(Content("t/copy/g.txt"), "g");
    // Moving the only file out of the copy leaves that folder empty before it is deleted.
    dav->Move(Vx("/t/copy/g.txt"), Vx("/t/moved.txt"), false);
    EXPECT_EQ(Content("t/copy/g.txt"), "<none>");
    EXPECT_EQ(Content("t/moved.txt"), "g");
    dav->Delete(Vx("/t/copy"));
    EXPECT_FALSE(fs::exists(fs::path(Env("VX_APACHE_SHARE")) / "t/copy"));

    // The property is found again by the key "namespace name", here "urn:lab rating".
    IDAVProperty* rating = CreateDAVCustomProperty(Vx("rating").get(), Vx("urn:lab").get());
    rating->SetValue(Vx("5"));
    dav->SetProperty(Vx("/t/f.txt"), rating);
    auto names = dav->GetAdvPropertyNames(Vx("/t/f.txt"));
    std::map<std::string, std::string> found;
    for (int i = 0; i < names.GetCount(); ++i) {
        found[Ascii(names[i]->GetXmlNamespace()) + " " + Ascii(names[i]->GetName())] =
            Ascii(names[i]->GetValue());
    }
    EXPECT_EQ(found["urn:lab rating"], "5");
    IDAVProperty* removed[] = {rating};
    // DeleteProperty takes an array of properties and its count.
    dav->DeleteProperty(Vx("/t/f.txt"), removed, 1);
    found.clear();
    names = dav->GetAdvPropertyNames(Vx("/t/f.txt"));
    for (int i = 0; i < names.GetCount(); ++i) {
        found[Ascii(names[i]->GetXmlNamespace()) + " " + Ascii(names[i]->GetName())] = "";
    }
    EXPECT_EQ(found.count("urn:lab rating"), 0u);
    // The property object is disposed only after both calls that used it.
    rating->Dispose();
    // Deleting /t removes everything this test made, so the next run starts from an empty share.
    dav->Delete(Vx("/t"));
}

TEST_F(ApacheClientTest, ApachesFailuresArriveAsTheCoresCodes) {
    ApacheClient dav(&m_right);
    dav->CreateDir(Vx("/e"));
    dav->UploadFile(Vx("/e/here.txt"), Memory("h"));
    struct Case {
        const char* what;
        std::function<void()> call;
        VXErrorCode code;
    };
    // Each case must fail with the given code, and the message must mention "answered", showing
    // that the failure came from Apache's reply.
    const Case cases[] = {
        {"download of nothing", [&] { ReadAll(dav->DownloadFile(Vx("/e/none"), 0, -1)); },
         VXErrorCode::NotFound},
        {"browse of nothing", [&] { dav->Browse(Vx("/e/none"), 0); }, VXErrorCode::NotFound},
        {"delete of nothing", [&] { dav->Delete(Vx("/e/none")); }, VXErrorCode::NotFound},
        {"folder where one is", [&] { dav->CreateDir(Vx("/e")); }, VXErrorCode::AlreadyExists},
        {"folder without parent", [&] { dav->CreateDir(Vx("/e/no/dir")); }, VXErrorCode::NotFound},
        {"upload without parent", [&] { UploadOrRelease(dav.operator->(), "/e/no/f", "x"); },
         VXErrorCode::NotFound},
        {"copy onto a file, no overwrite",
         [&] {
             // The first copy creates the target, so the second one meets an existing file with
             // overwrite off.
             dav->Copy(Vx("/e/here.txt"), Vx("/e/here.txt2"), false);
             dav->Copy(Vx("/e/here.txt"), Vx("/e/here.txt2"), false);
         },
         VXErrorCode::AlreadyExists},
    };
    for (const auto& c : cases) {
        const auto [code, message] = FailureOf(c.call);
        EXPECT_EQ(code, static_cast<int>(c.code)) << c.what << ": " << message;
        EXPECT_NE(message.find("answered"), std::string::npos) << c.what << ": " << message;
    }
    // Removes the folder and its file, so later runs find no leftovers.
    dav->Delete(Vx("/e"));
}

TEST_F(ApacheClientTest, ApacheRefusesWrongOrMissingCredentials) {
    // The right user with a password that is certain to be wrong.
    Account wrong(Env("VX_APACHE_USER"), "not-" + Env("VX_APACHE_PASSWORD"));
    // Both a wrong password and no credentials provider at all must end in AuthenticationFailed.
    for (ICredentialsProvider* provider : {static_cast<ICredentialsProvider*>(&wrong),
                                           static_cast<ICredentialsProvider*>(nullptr)}) {
        ApacheClient dav(provider);
        // Browsing the root at depth 0 is the first request the client sends, so the refusal comes
        // from it.
        const auto [code, message] = FailureOf([&] { dav->Browse(Vx("/"), 0); });
        EXPECT_EQ(code, static_cast<int>(VXErrorCode::AuthenticationFailed)) << message;
    }
}

}  // namespace
}  // namespace Vixora::WebDAVTesting

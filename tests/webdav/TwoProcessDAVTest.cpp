// The end-to-end file-service steps of the reference core with the serving device in this process
// and in another one (webdav_serve, started by the test), named by its id and found by discovery,
// or named by its URL: the same steps, the same results; only how the serving device is started,
// and so how the client names it, differ.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hostkit/MemoryIStream.h"
#include "tests/refcore/BridgeTestSupport.h"
#include "tests/webdav/ClientTestSupport.h"
#include "tests/webdav/ServedFolder.h"

#ifndef VX_WEBDAV_SERVE
#error "VX_WEBDAV_SERVE names the serving program"
#endif

namespace Vixora::WebDAVTesting {
namespace {

namespace fs = std::filesystem;
using RefCoreTesting::HostCore;

// webdav_serve sharing `folder` as device `id` in a child process: its URL, read from its output;
// the child ends when its input closes (at destruction), or by itself after its time limit.
class ServingProcess {
public:
    // With `registrarAccount` ("USER:PASSWORD") the device is also a master registrar; with
    // `intervalMs` it announces itself at that interval.
    ServingProcess(const fs::path& folder, const std::string& id,
                   const std::string& registrarAccount = {}, int intervalMs = 0) {
        // Two pipes: `in` carries what this process writes to the child's standard input and `out`
        // carries the child's standard output back. The child sees end of file on its input, and
        // so stops, only once every write end of `in` is closed.
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            throw std::runtime_error("no pipes");
        }
        // fork copies this process. In the child (pid 0) descriptors 0 and 1 are rewired to the
        // pipes before execl replaces it with webdav_serve; the parent keeps the opposite ends.
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child must not keep the write end of its own input pipe. If it did, its input
            // would never reach end of file and it would end only at its time limit.
            close(in[1]);
            close(out[0]);
            if (!registrarAccount.empty()) {
                // setenv runs only in the forked child, so the variable reaches webdav_serve
                // through execl and leaves this test process's environment untouched.
                setenv("VX_SERVE_REGISTRAR", registrarAccount.c_str(), 1);
            }
            if (intervalMs > 0) {
                setenv("VX_DISCOVERY_INTERVAL_MS", std::to_string(intervalMs).c_str(), 1);
            }
            // "120" is webdav_serve's SECONDS argument: a child whose input is never closed still
            // ends by itself after two minutes.
            execl(VX_WEBDAV_SERVE, VX_WEBDAV_SERVE, folder.c_str(), "120", id.c_str(), nullptr);
            // Reached only when execl fails. _exit ends the forked copy without running this
            // process's destructors or atexit handlers. The child's end of `out` then closes, so
            // the fgets below sees end of file and the constructor throws.
            _exit(127);
        }
        // The parent drops the child's ends. Without this, a child that dies before printing would
        // leave fgets blocked, because the parent's own copy of out[1] would keep the pipe open.
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        // Only the first line is read: webdav_serve prints its URL once and flushes. fclose also
        // closes out[0].
        FILE* output = fdopen(out[0], "r");
        char line[512] = {};
        if (output == nullptr || fgets(line, sizeof line, output) == nullptr) {
            throw std::runtime_error("webdav_serve gave no URL");
        }
        fclose(output);
        m_url = line;
        while (!m_url.empty() && (m_url.back() == '\n' || m_url.back() == '\r')) {
            m_url.pop_back();
        }
    }
    ~ServingProcess() {
        close(m_input);  // the server stops when its input closes
        int status = 0;
        // waitpid blocks until the child has exited and reaps it. Callers rely on this: once the
        // object is gone, the folder can be removed or a device with the same id started again.
        waitpid(m_pid, &status, 0);
    }
    // Ends the process at once: its device says no goodbye.
    void Kill() { ::kill(m_pid, SIGKILL); }
    const std::string& Url() const { return m_url; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    std::string m_url;
};

// Where the serving device runs and how the client names it; the client device is always in
// this process.
enum class Serving { InThisProcess, InAnotherProcess, InAnotherProcessByUrl };

// Whether `id` is in the device list of `core` now.
bool SeesNow(IVXCore* core, const std::string& id) {
    // A snapshot of the list at this moment; a device discovered after the call is not in it,
    // which is why Sees polls.
    auto devices = core->GetDeviceList();
    for (int i = 0; i < devices.GetCount(); ++i) {
        if (Ascii(devices[i].id) == id) {
            return true;
        }
    }
    return false;
}

// Whether `core` sees the device `id`, waiting up to five seconds for discovery to find it.
bool Sees(IVXCore* core, const std::string& id) {
    // The deadline is on steady_clock, so wall-clock changes cannot stretch or cut it. Polling
    // every 20 ms gives roughly 250 checks before false is returned.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!SeesNow(core, id)) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Each TEST_P runs once per Serving value. Every run gets a fresh folder holding a.txt with
// "alpha", a fresh serving device and a fresh client device.
class TwoProcessDAVTest : public ::testing::TestWithParam<Serving> {
protected:
    void SetUp() override {
        // pid plus a counter kept across SetUp calls, e.g. "4711-0" then "4711-1". Each test
        // instance and each concurrently running test process gets its own folder and device ids,
        // so no test sees another's share.
        static int n = 0;
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(n++);
        m_folder = fs::temp_directory_path() / ("vx-two-process-" + tag);
        fs::create_directories(m_folder);
        std::ofstream(m_folder / "a.txt") << "alpha";
        m_servingId = "two-process-share-" + tag;
        // deviceName is what the client is handed: the device id in the first two modes, and the
        // child's URL for InAnotherProcessByUrl.
        std::string deviceName = m_servingId;
        if (GetParam() == Serving::InThisProcess) {
            m_local = std::make_unique<ServedFolder>(m_folder, m_servingId);
        } else {
            m_remote = std::make_unique<ServingProcess>(m_folder, m_servingId);
            if (GetParam() == Serving::InAnotherProcessByUrl) {
                deviceName = m_remote->Url();
            }
        }
        m_client =
            std::make_unique<HostCore>(u"two-process-client-" + std::u16string(Vx(tag).get()));
        (*m_client)->Start();
        // Only a client that names the device by id needs discovery to have found it first; a URL
        // reaches the server directly.
        if (deviceName == m_servingId) {
            // A fatal assertion in SetUp returns from SetUp at once and the test body is skipped.
            // m_dav then stays nullptr, which TearDown checks.
            ASSERT_TRUE(Sees(m_client->get(), m_servingId)) << "the client never saw the share";
        }
        m_dav = CreateDACClient(Vx(deviceName).get(), m_client->get(), nullptr);
    }
    // Teardown order: the DAV client first, then the client device, then the serving device (for a
    // child, its destructor waits for it to exit). The folder is removed only after all of these.
    void TearDown() override {
        if (m_dav != nullptr) {
            m_dav->Dispose();
        }
        m_client.reset();
        m_local.reset();
        m_remote.reset();
        fs::remove_all(m_folder);
    }
    std::string Content(const std::string& p) const {
        if (!fs::exists(m_folder / p)) {
            return "<none>";
        }
        std::ifstream in(m_folder / p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_folder;
    std::string m_servingId;
    std::unique_ptr<ServedFolder> m_local;
    std::unique_ptr<ServingProcess> m_remote;
    std::unique_ptr<HostCore> m_client;
    IDAVFileService* m_dav = nullptr;
};

TEST_P(TwoProcessDAVTest, BrowsesDownloadsAndChangesTheFolder) {
    // Depth 1 gives the root and its direct children; SetUp put only a.txt in the folder, so
    // exactly one child is expected.
    IDAVResource* root = m_dav->Browse(Vx("/"), 1);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsFolder());
    ASSERT_EQ(root->GetChildNodes().GetCount(), 1);
    EXPECT_EQ(Ascii(root->GetChildNodes()[0]->GetURI()), "/a.txt");
    root->Dispose();

    EXPECT_EQ(ReadAll(m_dav->DownloadFile(Vx("/a.txt"), 0, -1)), "alpha");
    // Position 1, length 3 of "alpha" is "lph".
    EXPECT_EQ(ReadAll(m_dav->DownloadFile(Vx("/a.txt"), 1, 3)), "lph");
    // The trailing zero byte shows that binary content passes through unchanged; the check builds
    // the three-byte string explicitly because a plain literal would stop at the zero.
    m_dav->UploadFile(Vx("/up.bin"), HostKit::MemoryIStream::Create({'u', 'p', 0}));
    EXPECT_EQ(Content("up.bin"), std::string("up\0", 3));
    IStream* part = HostKit::MemoryIStream::Create({'L', 'P'});
    // Writes "LP" at offset 1 for 2 bytes: "alpha" becomes "aLPha", with the length unchanged.
    m_dav->UploadPartialFile(Vx("/a.txt"), part, 1, 2);
    part->Release();
    EXPECT_EQ(Content("a.txt"), "aLPha");
    m_dav->CreateDir(Vx("/d"));
    // Copy, then a rename by Move: d/c.txt ends up as d/e.txt, holding a.txt's current "aLPha",
    // and d/c.txt is gone.
    m_dav->Copy(Vx("/a.txt"), Vx("/d/c.txt"), false);
    m_dav->Move(Vx("/d/c.txt"), Vx("/d/e.txt"), true);
    m_dav->Delete(Vx("/up.bin"));
    EXPECT_EQ(Content("d/e.txt"), "aLPha");
    EXPECT_EQ(Content("d/c.txt"), "<none>");
    EXPECT_EQ(Content("up.bin"), "<none>");
}

TEST_P(TwoProcessDAVTest, CustomPropertiesAreSetReadAndDeleted) {
    IDAVProperty* rating = CreateDAVCustomProperty(Vx("rating").get(), Vx("urn:lab").get());
    rating->SetValue(Vx("5"));
    m_dav->SetProperty(Vx("/a.txt"), rating);
    auto names = m_dav->GetAdvPropertyNames(Vx("/a.txt"));
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(Ascii(names[0]->GetName()), "rating");
    EXPECT_EQ(Ascii(names[0]->GetXmlNamespace()), "urn:lab");
    // No types: every property, the custom one with its value among them.
    IDAVResource* queried = m_dav->QueryAdvProperties(Vx("/a.txt"), nullptr, 0);
    ASSERT_NE(queried, nullptr);
    std::map<std::string, std::string> values;
    auto props = queried->GetProperties();  // keeps its elements alive
    for (int i = 0; i < props.GetCount(); ++i) {
        auto* p = props[i];
        values[Ascii(p->GetXmlNamespace()) + " " + Ascii(p->GetName())] = Ascii(p->GetValue());
    }
    EXPECT_EQ(values["urn:lab rating"], "5");
    // a.txt still holds "alpha" in this test, five bytes, so the length property is "5" just like
    // the custom value.
    EXPECT_EQ(values["DAV: getcontentlength"], "5");
    queried->Dispose();
    // Deletion uses the name object returned by GetAdvPropertyNames, whose name and namespace
    // match the property that was set.
    IDAVProperty* removed[] = {names[0]};
    m_dav->DeleteProperty(Vx("/a.txt"), removed, 1);
    EXPECT_EQ(m_dav->GetAdvPropertyNames(Vx("/a.txt")).GetCount(), 0);
    // rating is still the test's own after SetProperty and is disposed only after its last use.
    rating->Dispose();
}

TEST_P(TwoProcessDAVTest, FailuresArriveWithTheirCodes) {
    struct Case {
        const char* what;
        std::function<void()> call;
        VXErrorCode code;
    };
    // Each case's call must fail with the VXErrorCode given. NativeCodeOf yields the code as an
    // int, so the expected value is cast for the comparison.
    const Case cases[] = {
        {"download of nothing", [&] { ReadAll(m_dav->DownloadFile(Vx("/none"), 0, -1)); },
         VXErrorCode::NotFound},
        {"delete of nothing", [&] { m_dav->Delete(Vx("/none")); }, VXErrorCode::NotFound},
        {"copy onto a file, no overwrite",
         [&] {
             // The first copy creates b.txt. The second, with overwrite false, finds b.txt there
             // and must fail with AlreadyExists.
             m_dav->Copy(Vx("/a.txt"), Vx("/b.txt"), false);
             m_dav->Copy(Vx("/a.txt"), Vx("/b.txt"), false);
         },
         VXErrorCode::AlreadyExists},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefCoreTesting::NativeCodeOf(c.call), static_cast<int>(c.code)) << c.what;
    }
}

// Notifications come from the client core, while the test thread waits in WaitFor; the mutex
// guards m_lines between the two. Each notification is stored as "DEVICE-ID URI".
class ChangeLog final : public IDAVChangeListener {
public:
    void VX_STDCALL OnObjectsChanged(const VXString& deviceId, IDAVResource* resource) override {
        {
            std::lock_guard lock(m_Mutex);
            // For example "two-process-share-4711-0 /new.txt", the exact form the change test
            // builds as its expected line.
            m_lines.push_back(Ascii(deviceId) + " " + Ascii(resource->GetURI()));
        }
        resource->Dispose();
        // Notifies after the lock has been released, so the woken waiter does not immediately
        // block on the mutex.
        m_arrived.notify_all();
    }
    // The lines once `line` arrived, or what arrived within ten seconds.
    std::vector<std::string> WaitFor(const std::string& line) {
        std::unique_lock lock(m_Mutex);
        // The predicate is checked again on every wakeup, spurious ones included. If ten seconds
        // pass without the line, whatever arrived is returned, so the test's own find reports the
        // miss and prints the lines.
        m_arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
        });
        return m_lines;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_lines;
};

TEST_P(TwoProcessDAVTest, ChangesReachTheClientsListener) {
    if (GetParam() == Serving::InAnotherProcessByUrl) {
        GTEST_SKIP() << "a server named by URL has no change notifications";
    }
    ChangeLog log;
    // The listener is registered before the upload, so the change notice cannot arrive before
    // anyone is listening.
    m_dav->RegisterDAVChangeListener(&log);
    m_dav->UploadFile(Vx("/new.txt"), HostKit::MemoryIStream::Create({'n'}));
    const auto expected = m_servingId + " /new.txt";
    const auto lines = log.WaitFor(expected);
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
        << ::testing::PrintToString(lines);
    // log is a local variable; it is unregistered before it goes out of scope so that no later
    // notice reaches it.
    m_dav->UnregisterDAVChangeListener(&log);
}

TEST_P(TwoProcessDAVTest, TheServingDeviceIsPingedAndDescribed) {
    if (GetParam() == Serving::InAnotherProcessByUrl) {
        GTEST_SKIP() << "a server named by URL is no device";
    }
    IInfoService* info = CreateInfoServiceClient(Vx(m_servingId), m_client->get());
    EXPECT_TRUE(info->Ping());
    DeviceSpec spec = info->GetDeviceSpecification();
    EXPECT_EQ(Ascii(spec.id), m_servingId);
    // "webdav share" is the deviceName that ServedFolder gives every device it starts, in either
    // process.
    EXPECT_EQ(Ascii(spec.name), "webdav share");
    info->Dispose();
}

// Records "on USER", "off USER" or "failed USER" under a mutex, using the same wait pattern as
// ChangeLog.
class RegistrationLog final : public IMasterRegistrationStateListener {
public:
    void VX_STDCALL VXRegistrationStateChanged(const VXString& user, bool bOn) override {
        Record((bOn ? "on " : "off ") + Ascii(user));
    }
    void VX_STDCALL VXRegistrationFailed(const RegistrarHost&, const VXString& user,
                                         const VXString&) override {
        Record("failed " + Ascii(user));
    }
    // The first line, or "" when none came within ten seconds.
    std::string First() {
        std::unique_lock lock(m_Mutex);
        m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !m_lines.empty(); });
        return m_lines.empty() ? "" : m_lines.front();
    }

private:
    void Record(std::string line) {
        {
            std::lock_guard lock(m_Mutex);
            m_lines.push_back(std::move(line));
        }
        m_arrived.notify_all();
    }
    std::mutex m_Mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_lines;
};

// A device registers over HTTP with the master registrar of another process, proving its account
// with Digest, and then sees it; a wrong password is refused and reported.
TEST(TwoProcessRegistrar, ADeviceRegistersWithARegistrarOfAnotherProcessOrHearsWhyNot) {
    // The pid alone suffices as tag here: this test runs once per process, so no counter is
    // needed.
    const std::string tag = std::to_string(::getpid());
    const fs::path folder = fs::temp_directory_path() / ("vx-two-process-registrar-" + tag);
    fs::create_directories(folder);
    const std::string registrarId = "two-process-registrar-" + tag;
    {
        // "team:secret" reaches webdav_serve as VX_SERVE_REGISTRAR, which makes its device a
        // master registrar admitting that account.
        ServingProcess registrar(folder, registrarId, "team:secret");
        const auto& url = registrar.Url();
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        struct Row {
            const char* password;
            const char* expected;
        };
        // n gives each row's member device its own id, ending in "-0" and "-1".
        int n = 0;
        for (const Row& row : {Row{"secret", "on team"}, Row{"guess", "failed team"}}) {
            Account given("team", row.password);
            auto params = HostCore::Params(u"two-process-member-" + std::u16string(Vx(tag).get()) +
                                               u"-" + std::u16string(Vx(std::to_string(n++)).get()),
                                           false);
            // The one registrar is the child's device on loopback; its hostname and port are
            // filled into the default-made element below.
            params.registrars = VXArray<RegistrarHost>(
                new VXArrayPrimitiveContainer<RegistrarHost>(new RegistrarHost[1], 1));
            params.registrars[0].hostname = Vx("127.0.0.1");
            params.registrars[0].port = port;
            // given is declared before member, so it is destroyed after member and outlives every
            // use the core makes of it.
            params.credentialsProvider = &given;
            HostCore member(params);
            RegistrationLog log;
            // The listener is added before Start and AddDeviceToMRegistrar, so the first state
            // change cannot be missed.
            member->AddMasterRegistrationStateListener(&log);
            member->Start();
            member->AddDeviceToMRegistrar();
            EXPECT_EQ(log.First(), row.expected) << row.password;
            // Only the accepted row ('o' of "on team") also checks that the member then lists the
            // registrar device.
            if (row.expected[0] == 'o') {
                EXPECT_TRUE(Sees(member.get(), registrarId))
                    << "the member never saw its registrar";
            }
            // Stops the core before removing the listener; log is destroyed at the end of the
            // iteration, after both.
            member->Stop();
            member->RemoveMasterRegistrationStateListener(&log);
        }
    }
    fs::remove_all(folder);
}

// A device of another process that vanishes without a goodbye turns unreachable and leaves the
// device list after three of its announcement intervals; started again, it is back.
TEST(TwoProcessConnection, AVanishedDeviceTurnsUnreachableAndComesBack) {
    const std::string tag = std::to_string(::getpid());
    const fs::path folder = fs::temp_directory_path() / ("vx-two-process-connection-" + tag);
    fs::create_directories(folder);
    const std::string id = "two-process-vanishing-" + tag;
    HostCore client(u"two-process-watcher-" + std::u16string(Vx(tag).get()));
    RefCoreTesting::NativeDeviceListener listener;
    // Added before Start, so the serving device's first "added" event is recorded too.
    client->AddChangeListener(&listener);
    client->Start();
    // Keeps only the lines that mention id, shortened to their first word plus, for state lines,
    // the last word with its leading space. A state line thus becomes e.g. "state 2".
    const auto linesOf = [&] {
        std::vector<std::string> mine;
        for (const auto& line : listener.Lines()) {
            if (line.find(id) != std::string::npos) {
                mine.push_back(line.substr(0, line.find(' ')) +
                               (line.starts_with("state") ? line.substr(line.rfind(' ')) : ""));
            }
        }
        return mine;
    };
    {
        // With a 300 ms interval the child gets VX_DISCOVERY_INTERVAL_MS=300, so it announces
        // itself every 300 ms.
        ServingProcess first(folder, id, {}, 300);
        ASSERT_TRUE(Sees(client.get(), id));
        // SIGKILL gives no goodbye. At scope end the destructor still closes the child's input and
        // reaps it.
        first.Kill();
        // Three intervals of 300 ms; the bound leaves room for a loaded machine.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls until the device leaves the list or ten seconds pass; the EXPECT after the loop
        // reports which of the two happened.
        while (SeesNow(client.get(), id) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(SeesNow(client.get(), id)) << "the vanished device stayed";
    }
    {
        // The same id again, so the client's events for both lifetimes show up under one id in
        // linesOf.
        ServingProcess again(folder, id, {}, 300);
        ASSERT_TRUE(Sees(client.get(), id));
        // The device events of the client are delivered on its event thread: let them arrive.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits until all six expected lines have arrived, or five seconds pass.
        while (linesOf().size() < 6 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The full history of the id: added and state 2 for the first process, state 0 and removed
        // after the kill, then added and state 2 for the second one.
        const std::vector<std::string> expected = {"added",   "state 2", "state 0",
                                                   "removed", "added",   "state 2"};
        EXPECT_EQ(linesOf(), expected);
    }
    // Stops the client before removing the listener, so no event is delivered during or after the
    // removal.
    client->Stop();
    client->RemoveChangeListener(&listener);
    fs::remove_all(folder);
}

// The name generator gives readable test-name suffixes such as "/InAnotherProcess" instead of
// indices; default covers the third value.
INSTANTIATE_TEST_SUITE_P(Serving, TwoProcessDAVTest,
                         ::testing::Values(Serving::InThisProcess, Serving::InAnotherProcess,
                                           Serving::InAnotherProcessByUrl),
                         [](const auto& param) {
                             switch (param.param) {
                                 case Serving::InThisProcess:
                                     return "InThisProcess";
                                 case Serving::InAnotherProcess:
                                     return "InAnotherProcess";
                                 default:
                                     return "InAnotherProcessByUrl";
                             }
                         });

}  // namespace
}  // namespace Vixora::WebDAVTesting

// vxhost's commands on discovered devices, with every device in this process: what `devices`,
// `watch` and `notify` print and send, `register` with a master registrar, and a share reached by
// device id.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "api/VXCoreInterop.h"
#include "refcore/NotifierInbox.h"
#include "vxhost/DiscoveryCommands.h"
#include "vxhost/HostDevice.h"
#include "vxhost/Registration.h"
#include "vxhost/RemoteShare.h"
#include "vxhost/ShareCommands.h"
#include "vxhost/SharedFolder.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {
namespace {

using namespace std::chrono_literals;

// A temporary file that a command prints into, read back whole.
class Capture {
public:
    // std::tmpfile gives an anonymous read-write file that is removed when closed in the
    // destructor.
    Capture() : m_file(std::tmpfile()) {}
    ~Capture() { std::fclose(m_file); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    // Handed to the commands as their output stream. The FILE stays owned by Capture.
    std::FILE* get() const { return m_file; }
    // Flushes the command's buffered output first, then rewinds and reads to the end, so each call
    // rereads everything from the start.
    std::string Text() const {
        std::fflush(m_file);
        std::rewind(m_file);
        std::string text;
        char buffer[4096];
        std::size_t n;
        // Reads 4096-byte blocks until fread returns 0 at the end of the file.
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) {
            text.append(buffer, n);
        }
        return text;
    }

private:
    std::FILE* m_file;
};

// A shared folder "test-share" (named "Test share"), served by a device of this process that
// has broadcast discovery on, as `vxhost share` serves it.
class DiscoveryCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // Each run gets a folder name drawn from a million values under the temporary folder.
        m_folder = std::filesystem::temp_directory_path() /
                   ("vxhost-discovery-" + std::to_string(seed() % 1000000));
        std::filesystem::create_directories(m_folder);
        // a.txt is the file the share-by-device-id test looks for in its listing.
        std::ofstream(m_folder / "a.txt") << "hello\n";
        m_share =
            std::make_unique<SharedFolder>(m_folder, std::nullopt, "test-share", "Test share");
    }
    void TearDown() override {
        // The share goes first, so nothing serves from the folder while it is being removed.
        m_share.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Options for a command acting as device `id`, with settle and timeout kept short for a test.
    static DiscoveryCommands::Options Quick(const char* id) {
        DiscoveryCommands::Options options;
        options.deviceId = id;
        options.settle = 300ms;
        options.timeout = 2s;
        return options;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<SharedFolder> m_share;
};

TEST_F(DiscoveryCommandsTest, DevicesListsTheShareWithItsStateAndServices) {
    Capture out;
    Capture err;
    DiscoveryCommands commands(out.get(), err.get(), nullptr);
    // `false` asks for a one-time listing; the watch test passes `true`.
    EXPECT_EQ(commands.Devices(Quick("test-devices"), false), ExitCode::Ok);
    // The line gives id, quoted name, type, state and services, separated by two spaces.
    EXPECT_NE(
        out.Text().find("test-share  \"Test share\"  computer  connected  file,info,notifier\n"),
        std::string::npos)
        << out.Text();
    EXPECT_EQ(err.Text(), "");
}

TEST_F(DiscoveryCommandsTest, DevicesWatchPrintsArrivalsStatesAndDepartures) {
    Capture out;
    Capture err;
    DiscoveryCommands::Options options = Quick("test-devices");
    // The watch lasts 1.5 s. The visitor starts at about 0.6 s and ends at about 0.9 s, so its
    // arrival and departure both fall inside the window.
    options.duration = 1500ms;
    std::thread visitor([] {
        std::this_thread::sleep_for(600ms);
        HostDevice late(HostDevice::DiscoveryParams("late", "Late one", DeviceType::Phone));
        late->Start();
        std::this_thread::sleep_for(300ms);
    });  // `late` stops and goes when the thread ends
    DiscoveryCommands commands(out.get(), err.get(), nullptr);
    const ExitCode code = commands.Devices(options, true);
    visitor.join();
    EXPECT_EQ(code, ExitCode::Ok);
    const std::string text = out.Text();
    const auto added = text.find(" device added late  \"Late one\"  phone  ");
    const auto connected = text.find(" device state late connected\n");
    const auto removed = text.find(" device removed late\n");
    ASSERT_NE(added, std::string::npos) << text;
    ASSERT_NE(connected, std::string::npos) << text;
    ASSERT_NE(removed, std::string::npos) << text;
    // Arrival must come before departure; the connected line only has to appear somewhere.
    EXPECT_LT(added, removed);
    // The share was there before the watch began: listed once, not reported as added.
    EXPECT_EQ(text.find("device added test-share"), std::string::npos) << text;
}

TEST_F(DiscoveryCommandsTest, WatchPrintsFileChangesAndNotifierEventsAsTheyCome) {
    Capture out;
    Capture err;
    DiscoveryCommands::Options options = Quick("test-watch");
    options.duration = 2s;
    std::thread actor([this] {
        HostDevice sender(HostDevice::DiscoveryParams("sender", "Sender"));
        sender->Start();
        if (!sender.WaitToSee(u"test-watch", 2s)) {
            return;  // the watch never started: the checks below say so
        }
        std::this_thread::sleep_for(400ms);  // the watch listens to the share by now
        Capture quiet;
        // A Capture of its own keeps the mkdir output out of `out`, whose text the test checks.
        ShareCommands(m_share->Client(), quiet.get(), quiet.get())
            .Run({"mkdir", "/fresh"}, "mkdir");
        // The deleter calls Dispose rather than delete when the notifier goes out of scope at the
        // end of the thread.
        std::unique_ptr<IVXNotifier, void (*)(IVXNotifier*)> notifier(
            sender->GetNotifier(), [](IVXNotifier* p) { p->Dispose(); });
        // Expected in the watch output as "notify sender build.done all green".
        notifier->SendEvent(ToVX("build.done"), ToVX("all green"));
    });
    DiscoveryCommands commands(out.get(), err.get(), nullptr);
    const ExitCode code = commands.Watch(options);
    actor.join();
    EXPECT_EQ(code, ExitCode::Ok);
    const std::string text = out.Text();
    for (const char* expected :
         {"vxhost: watching as test-watch for 2 s\n", " device added test-share  \"Test share\"",
          " share test-share changes heard\n", " change test-share /fresh",
          " notify sender build.done all green\n", "vxhost: stopped\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
    }
}

TEST_F(DiscoveryCommandsTest, NotifyReachesItsTargetOrSaysItWasNotSeen) {
    Capture out;
    Capture err;
    DiscoveryCommands commands(out.get(), err.get(), nullptr);
    // Named target: the event is meant for the device "test-share" alone.
    EXPECT_EQ(commands.Notify(Quick("test-notify"), "share.ping", "are you there",
                              std::string("test-share")),
              ExitCode::Ok);
    bool received = false;
    // Polls the inbox up to 200 times at 10 ms, about two seconds in all, because the event may
    // arrive after Notify returns.
    for (int i = 0; i < 200 && !received; ++i) {
        for (const auto& event : RefCore::NotifierInbox::Received(u"test-share")) {
            received =
                received || (event.senderId == u"test-notify" && event.type == u"share.ping" &&
                             event.payload == u"are you there");
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(received);
    EXPECT_NE(out.Text().find("vxhost: sent share.ping from test-notify to the "),
              std::string::npos)
        << out.Text();

    DiscoveryCommands::Options hurried = Quick("test-notify");
    hurried.timeout = 200ms;
    // A 200 ms timeout is printed as 0.2 s in the message checked below.
    EXPECT_EQ(commands.Notify(hurried, "t", "p", std::string("nobody")), ExitCode::Unreachable);
    EXPECT_EQ(err.Text(), "vxhost notify: device nobody was not seen within 0.2 s\n");
    // An empty event type with no target is refused as a usage error.
    EXPECT_EQ(commands.Notify(hurried, "", "p", std::nullopt), ExitCode::Usage);
}

TEST_F(DiscoveryCommandsTest, AShareIsReachedByDeviceIdOrTheWaitEndsUnreachable) {
    {
        // The device is found by id within 2000 ms. Its root listing must show the a.txt written
        // in SetUp.
        RemoteShare share(RemoteShare::Device{"test-share", 2000ms}, std::nullopt);
        Capture out;
        EXPECT_EQ(ShareCommands(share.Client(), out.get(), out.get()).Run({"ls", "/"}, "ls"),
                  ExitCode::Ok);
        EXPECT_NE(out.Text().find("a.txt"), std::string::npos) << out.Text();
    }
    try {
        // The constructor itself throws when the id is not seen within 200 ms, and the description
        // shows that time as 0.2 s.
        RemoteShare share(RemoteShare::Device{"nobody", 200ms}, std::nullopt);
        FAIL() << "a device that is not there was reached";
    } catch (const VXException& e) {
        EXPECT_EQ(e.GetCode(), VXErrorCode::DeviceUnreachable);
        EXPECT_EQ(Utf8(e.GetDescription()), "device nobody was not seen within 0.2 s");
    }
}

TEST(RegistrationAddress, HostAndPortAreReadOrRefused) {
    const auto v4 = Registration::Parse("10.0.0.2:4711");
    EXPECT_EQ(v4.host, "10.0.0.2");
    EXPECT_EQ(v4.port, 4711);
    // The brackets around an IPv6 host are dropped on reading and put back by Text().
    const auto v6 = Registration::Parse("[fe80::1]:80");
    EXPECT_EQ(v6.host, "fe80::1");
    EXPECT_EQ(v6.Text(), "[fe80::1]:80");
    // In order: no port, empty port, empty host, port 0, past 65535, a non-digit, an IPv6 address
    // without brackets, and a number too long for any port.
    for (const char* bad : {"host", "host:", ":80", "host:0", "host:65536", "host:8o", "fe80::1:80",
                            "host:99999999999"}) {
        EXPECT_THROW(Registration::Parse(bad), std::invalid_argument) << bad;
    }
}

// A share in the master role is a registrar: `register` says whether it accepted the account and
// lists what the registered device sees.
TEST(RegisterCommand, PrintsTheOutcomeAndExitsByIt) {
    std::random_device seed;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vxhost-register-" + std::to_string(seed() % 1000000));
    std::filesystem::create_directories(folder);
    {
        // The last argument gives an account provider for user "team" with password "secret", the
        // credentials that the "right" case uses.
        SharedFolder registrar(folder, 0, "test-registrar", "Registrar", {},
                               std::make_unique<AccountProvider>("team", "secret"));
        const std::string url = registrar.ServiceUrl();
        if (url.rfind("http://", 0) != 0) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            GTEST_SKIP() << "this build serves no HTTP, so no registrar listens on a port";
        }
        const auto colon = url.rfind(':');
        const std::string address =
            "localhost:" + url.substr(colon + 1, url.find('/', colon) - colon - 1);
        struct Case {
            const char* name;
            std::string address;
            const char* user;
            const char* password;
            ExitCode code;
            const char* says;
        };
        for (const auto& c :
             {Case{"right", address, "team", "secret", ExitCode::Ok,
                   "vxhost: registered with localhost:"},
              Case{"wrong_password", address, "team", "guess", ExitCode::AccessDenied,
                   "failed: refused for user team"},
              Case{"no_user", address, "", "", ExitCode::Usage, "-u USER"},
              Case{"no_port", "localhost", "team", "secret", ExitCode::Usage, "HOST:PORT"}}) {
            SCOPED_TRACE(c.name);
            Capture out;
            Capture err;
            DiscoveryCommands::Options options;
            options.deviceId = "test-register";
            options.settle = 300ms;
            options.timeout = 5s;
            DiscoveryCommands commands(out.get(), err.get(), nullptr);
            EXPECT_EQ(commands.Register(options, c.address, c.user, c.password), c.code);
            // Successful runs report on `out`, failures on `err`.
            const std::string said = c.code == ExitCode::Ok ? out.Text() : err.Text();
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            // After a successful register, the registrar appears in the listing as a connected
            // computer.
            if (c.code == ExitCode::Ok) {
                EXPECT_NE(out.Text().find("test-registrar  \"Registrar\"  computer  connected"),
                          std::string::npos)
                    << out.Text();
            }
        }
    }
    // Runs after the registrar's block has ended, so nothing serves from the folder any more.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace Vixora::VXHost

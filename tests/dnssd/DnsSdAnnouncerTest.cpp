// The DNS-SD announcer where no Avahi daemon answers: without a system bus, and on a bus of the
// test's own that has no daemon on it. It starts and ends cleanly, announces nothing, and leaves
// no thread or descriptor behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "refcore/dnssd/DnsSdAnnouncer.h"

extern char** environ;

namespace Vixora::RefCoreTesting {
namespace {

using RefCore::DnsSdAnnouncer;
namespace fs = std::filesystem;

std::size_t Entries(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) {
        ++n;
    }
    return n;
}
std::size_t Threads() {
    return Entries("/proc/self/task");
}
std::size_t Descriptors() {
    return Entries("/proc/self/fd");
}

// Sets an environment variable for the scope and restores what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        Set(value);
    }
    ~ScopedEnv() { Set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(m_name, value->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

// Where the tests' system bus is, whether a daemon listens there or not: one address for the
// whole process, since libdbus reads DBUS_SYSTEM_BUS_ADDRESS once.
fs::path BusSocket() {
    return fs::temp_directory_path() / ("vx-dnssd-bus-" + std::to_string(getpid())) / "bus";
}

// A D-Bus daemon of the test's own at BusSocket(), with nothing on it that announces; ended and
// reaped when the object goes. Available() is false where dbus-daemon is not installed or does
// not start.
class PrivateBus {
public:
    PrivateBus() {
        fs::create_directories(BusSocket().parent_path());
        const std::string address = "--address=unix:path=" + BusSocket().string();
        std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      address};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return;
        }
        for (int i = 0; i < 100 && !fs::exists(BusSocket()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~PrivateBus() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        std::error_code ignored;
        fs::remove_all(BusSocket().parent_path(), ignored);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Available() const { return m_pid > 0 && fs::exists(BusSocket()); }

private:
    pid_t m_pid = 0;
};

struct Case {
    const char* name;
    bool bus;             // a private bus without a daemon, else no bus at all
    const char* address;  // where the endpoint listens
    const char* dnssd;    // VX_DNSSD, or null
    bool withShares;
    std::size_t clientThreads;  // Avahi's event thread while the announcer lives, 0 or 1
};

class WithoutDaemon : public testing::TestWithParam<Case> {};

TEST_P(WithoutDaemon, TheAnnouncerStartsAndEndsCleanlyAndAnnouncesNothing) {
    const auto& c = GetParam();
    std::optional<PrivateBus> bus;
    if (c.bus) {
        bus.emplace();
        if (!bus->Available()) {
            GTEST_SKIP() << "dbus-daemon is not installed or did not start";
        }
    }
    // Without the private bus nothing listens at the address.
    ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + BusSocket().string());
    ScopedEnv dnssd("VX_DNSSD", c.dnssd ? std::optional<std::string>(c.dnssd) : std::nullopt);
    // A thread started and joined first: ThreadSanitizer starts a helper thread of its own with
    // the process's first new thread, which then belongs to the count before.
    std::thread([] {}).join();
    const auto threads = Threads();
    const auto descriptors = Descriptors();
    std::vector<DnsSdAnnouncer::Share> shares;
    if (c.withShares) {
        shares = {{"Shared folder", 8080, "/services/dav/0/", "device-1"},
                  {"Shared folder", 8080, "/services/dav/1/", "device-1"}};
    }
    {
        DnsSdAnnouncer announcer(c.address, shares);
        EXPECT_EQ(Threads(), threads + c.clientThreads);
        EXPECT_TRUE(announcer.EstablishedNames().empty());
    }
    EXPECT_EQ(Threads(), threads);
    EXPECT_EQ(Descriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutDaemon,
    testing::Values(Case{"no_bus", false, "0.0.0.0", nullptr, true, 0},
                    Case{"bus_without_daemon", true, "0.0.0.0", nullptr, true, 1},
                    Case{"bus_without_daemon_ipv6", true, "::", nullptr, true, 1},
                    Case{"switched_off", true, "0.0.0.0", "0", true, 0},
                    Case{"loopback_v4", true, "127.0.0.1", nullptr, true, 0},
                    Case{"loopback_v6", true, "::1", nullptr, true, 0},
                    Case{"no_shares", true, "0.0.0.0", nullptr, false, 0}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace Vixora::RefCoreTesting

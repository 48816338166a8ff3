// A master registrar under load: registrations at 500 a second over HTTP with Digest, from a few
// threads and each with a device id of its own, while pings go through; then deregistration, and
// the registrar's table and the process's threads and descriptors back where they started.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "refcore/http/RemoteDevice.h"
#include "tests/net/ServingDevice.h"

namespace Vixora::RefCoreTesting {
namespace {

using namespace std::chrono_literals;
using Core::ErrorCode;
using Core::VXCoreException;
using RefCore::RegistrationRequest;
using Clock = std::chrono::steady_clock;

std::size_t Entries(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

// Whether `done` holds within `bound`, asked every 50 ms.
template <class Done>
bool Eventually(Done&& done, std::chrono::seconds bound) {
    const auto until = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Sets an environment variable for the scope, and removes it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) { setenv(name, value, 1); }
    ~ScopedEnv() { unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
};

// Runs `call(i)` for i in [0, count) from `threads` threads, call i leaving at start + i * period
// (period 0: as fast as they go). Returns what failed, as "i: code message".
template <class Call>
std::vector<std::string> Paced(int count, int threads, std::chrono::microseconds period,
                               Call&& call) {
    std::mutex mutex;
    std::vector<std::string> failures;
    const auto start = Clock::now() + 20ms;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = t; i < count; i += threads) {
                std::this_thread::sleep_until(start + i * period);
                try {
                    call(i);
                } catch (const VXCoreException& e) {
                    std::lock_guard lock(mutex);
                    failures.push_back(std::to_string(i) + ": " +
                                       std::to_string(static_cast<int>(e.get_Code())) + " " +
                                       e.Message().ToUtf8());
                }
            }
        });
    }
    for (auto& s : senders) {
        s.join();
    }
    return failures;
}

TEST(RegistrarLoad, EveryRegistrationAtFiveHundredASecondIsAnsweredAndForgottenOnDeregistration) {
    constexpr int kPerSecond = 500;
    constexpr int kSeconds = 3;
    constexpr int kTotal = kPerSecond * kSeconds;
    constexpr int kSenders = 8;
    constexpr auto kPeriod = std::chrono::microseconds(1'000'000 / kPerSecond);
    {
        // The process's network and its threads, made by the first device, stay for the others.
        ServingDevice warmUp;
    }
    const auto threads = Entries("/proc/self/task");
    const auto descriptors = Entries("/proc/self/fd");
    {
        ServingDevice registrar;
        auto remote = registrar.Remote();
        std::vector<std::u16string> ids;
        for (int i = 0; i < kTotal; ++i) {
            ids.push_back(FreshId("load"));
        }

        std::atomic<bool> loading{true};
        std::atomic<int> pings{0};
        std::vector<std::string> pingFailures;
        std::thread pinger([&] {
            while (loading) {
                if (auto code = CodeOf([&] { remote.Ping(); })) {
                    pingFailures.push_back(std::to_string(static_cast<int>(*code)));
                } else {
                    ++pings;
                }
                std::this_thread::sleep_for(20ms);
            }
        });
        std::atomic<int> answered{0};
        std::vector<double> millis(kTotal);  // each written by the one thread that sends it
        const auto began = Clock::now();
        const auto failures = Paced(kTotal, kSenders, kPeriod, [&](int i) {
            const auto sent = Clock::now();
            if (remote.Register(RegistrationRequest{ids[i], u"team", u"secret"}) == registrar.id) {
                ++answered;
            }
            millis[i] = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        });
        const std::chrono::duration<double> took = Clock::now() - began;
        loading = false;
        pinger.join();

        EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first " << failures.front();
        EXPECT_EQ(answered.load(), kTotal);
        EXPECT_GT(pings.load(), 0);
        EXPECT_TRUE(pingFailures.empty()) << pingFailures.size() << " pings failed";
        std::sort(millis.begin(), millis.end());
        std::printf(
            "registrar load: %d registrations in %.2f s (%.0f a second), each %.1f ms "
            "(median), %.1f ms (99th percentile), %.1f ms at most; %d pings\n",
            kTotal, took.count(), kTotal / took.count(), millis[kTotal / 2],
            millis[kTotal * 99 / 100], millis.back(), pings.load());

        // Every device is held: half leave over HTTP, the registrar drops the other half (which
        // succeeds only for a device it holds); then none is known any more.
        const auto deregistrationFailures = Paced(
            kTotal / 2, kSenders, 0us, [&](int i) { remote.Deregister(registrar.id, ids[2 * i]); });
        EXPECT_TRUE(deregistrationFailures.empty()) << deregistrationFailures.front();
        int dropped = 0;
        for (int i = 1; i < kTotal; i += 2) {
            dropped +=
                CodeOf([&] { registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(ids[i])); })
                    ? 0
                    : 1;
        }
        EXPECT_EQ(dropped, kTotal / 2);
        int known = 0;
        for (const auto& id : ids) {
            known += CodeOf([&] {
                         registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(id));
                     }) == ErrorCode::NotFound
                         ? 0
                         : 1;
        }
        EXPECT_EQ(known, 0);
    }
    // Stopped and gone: the server's sessions and their threads and sockets end with it.
    EXPECT_TRUE(Eventually(
        [&] {
            return Entries("/proc/self/task") == threads && Entries("/proc/self/fd") == descriptors;
        },
        10s))
        << Entries("/proc/self/task") << " threads (" << threads << " before), "
        << Entries("/proc/self/fd") << " descriptors (" << descriptors << " before)";
}

TEST(RegistrarLoad, TheRegistrarHoldsABoundedNumberOfDevicesWithBoundedIds) {
    // Read when the registrar starts.
    ScopedEnv bound("VX_REGISTRAR_MAX_DEVICES", "8");
    ServingDevice registrar;
    auto remote = registrar.Remote();
    const auto registering = [&](const std::u16string& id) {
        return CodeOf([&] { remote.Register(RegistrationRequest{id, u"team", u"secret"}); });
    };
    std::vector<std::u16string> ids;
    for (int i = 0; i < 9; ++i) {
        ids.push_back(FreshId("bounded"));
    }
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(registering(ids[i]), std::nullopt) << i;
    }
    // Full: a new device is refused, one that is held registers again.
    EXPECT_EQ(registering(ids[8]), ErrorCode::AccessDenied);
    EXPECT_EQ(registering(ids[3]), std::nullopt);
    // A device that leaves makes room.
    remote.Deregister(registrar.id, ids[0]);
    EXPECT_EQ(registering(ids[8]), std::nullopt);
    EXPECT_EQ(registering(ids[0]), ErrorCode::AccessDenied);
    // An id is kept up to 1024 UTF-16 units.
    registrar.core->RemoveDeviceFromMRegistrar(vxrt::String(ids[1]));
    EXPECT_EQ(registering(std::u16string(1025, u'x')), ErrorCode::InvalidArgument);
    EXPECT_EQ(registering(std::u16string(1024, u'x')), std::nullopt);
}

}  // namespace
}  // namespace Vixora::RefCoreTesting

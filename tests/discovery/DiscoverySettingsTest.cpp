// Discovery settings from the environment: good values are taken, bad ones leave the defaults.
#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "refcore/discovery/DiscoverySettings.h"

namespace Vixora::RefCore {
namespace {

// Sets one variable for the life of the object and restores the previous value.
class ScopedEnv {
public:
    // Records whether the variable existed, so that the destructor can restore an old value (even
    // an empty one) or remove a variable the test created.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        // An overwrite flag of 1 replaces any value already present.
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept; the literals passed in outlive the object.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// Each case sets one variable and lists the whole expected result, so a rejected value must leave
// every field, including the one it names, at the default.
TEST(DiscoverySettingsTest, EnvironmentValues) {
    const DiscoverySettings defaults;
    struct Case {
        const char* name;
        const char* value;
        std::uint16_t port;
        const char* broadcast;
        bool ipv6;
        // The default initializer lets cases that do not touch the interval leave it out.
        std::chrono::milliseconds interval = DiscoverySettings{}.interval;
    };
    const auto d = defaults.port;
    const char* db = "";  // each interface's own broadcast address
    const Case cases[] = {
        {"VX_DISCOVERY_PORT", "40000", 40000, db, true},
        {"VX_DISCOVERY_PORT", "65535", 65535, db, true},
        {"VX_DISCOVERY_PORT", "0", d, db, true},
        {"VX_DISCOVERY_PORT", "65536", d, db, true},
        {"VX_DISCOVERY_PORT", "-1", d, db, true},
        {"VX_DISCOVERY_PORT", " 80", d, db, true},
        {"VX_DISCOVERY_PORT", "80x", d, db, true},
        {"VX_DISCOVERY_PORT", "", d, db, true},
        {"VX_DISCOVERY_PORT", "99999999999999999999", d, db, true},
        {"VX_DISCOVERY_BROADCAST", "127.255.255.255", d, "127.255.255.255", true},
        {"VX_DISCOVERY_BROADCAST", "10.0.0.255", d, "10.0.0.255", true},
        {"VX_DISCOVERY_BROADCAST", "255.255.255.255", d, "255.255.255.255", true},
        {"VX_DISCOVERY_BROADCAST", "ff02::1", d, db, true},
        {"VX_DISCOVERY_BROADCAST", "localhost", d, db, true},
        {"VX_DISCOVERY_BROADCAST", "300.1.1.1", d, db, true},
        {"VX_DISCOVERY_IPV6", "0", d, db, false},
        {"VX_DISCOVERY_IPV6", "1", d, db, true},
        {"VX_DISCOVERY_IPV6", "off", d, db, true},
        {"VX_DISCOVERY_INTERVAL_MS", "300", d, db, true, std::chrono::milliseconds(300)},
        {"VX_DISCOVERY_INTERVAL_MS", "600000", d, db, true, std::chrono::milliseconds(600000)},
        {"VX_DISCOVERY_INTERVAL_MS", "99", d, db, true},
        {"VX_DISCOVERY_INTERVAL_MS", "600001", d, db, true},
        {"VX_DISCOVERY_INTERVAL_MS", "1s", d, db, true},
    };
    // The test's own environment sets some of these variables: each case sees only its own.
    ScopedEnv port("VX_DISCOVERY_PORT", "");
    // The port case with "" shows that an empty value counts as absent. These blanks therefore put
    // each case at the defaults apart from its own variable, and on leaving the test they restore
    // what the environment had.
    ScopedEnv broadcast("VX_DISCOVERY_BROADCAST", "");
    ScopedEnv ipv6("VX_DISCOVERY_IPV6", "");
    ScopedEnv interval("VX_DISCOVERY_INTERVAL_MS", "");
    for (const auto& c : cases) {
        // Declared inside the loop, so its destructor puts back the blank before the next case
        // runs.
        ScopedEnv one(c.name, c.value);
        const auto settings = DiscoverySettings::FromEnvironment();
        EXPECT_EQ(settings.port, c.port) << c.name << "=" << c.value;
        EXPECT_EQ(settings.broadcastAddress, c.broadcast) << c.name << "=" << c.value;
        EXPECT_EQ(settings.ipv6, c.ipv6) << c.name << "=" << c.value;
        // No case sets a group, so it must keep the default throughout.
        EXPECT_EQ(settings.ipv6Group, defaults.ipv6Group);
        EXPECT_EQ(settings.interval, c.interval) << c.name << "=" << c.value;
    }
}

}  // namespace
}  // namespace Vixora::RefCore

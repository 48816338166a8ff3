// DiscoveryCommands: the commands on the devices that discovery finds (devices, watch, notify)
// and registration with a master registrar (register).
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "vxhost/ExitCode.h"
#include "vxhost/StopSignal.h"

namespace Vixora::VXHost {

class HostDevice;

// Each command starts a device of its own with broadcast discovery, does its work and stops the
// device before it returns. Output goes to `out`, failures to `err`. The waits end early when
// `stop` (if given) sees SIGINT or SIGTERM; the command then ends normally with what it has.
// Runs on one thread; the core's events reach it through an EventLog and are printed by that
// thread, so lines never interleave.
class DiscoveryCommands {
public:
    struct Options {
        std::string deviceId;  // empty: HostDevice::DefaultId(command)
        std::string deviceName = "vxhost";
        // How long `devices` and `notify` (without a target) wait for discovery to find the
        // others before they list or send.
        std::chrono::milliseconds settle{1500};
        // How long `devices --watch` and `watch` run; none: until interrupted.
        std::optional<std::chrono::milliseconds> duration;
        // How long `notify --to` waits to see its target.
        std::chrono::milliseconds timeout{10000};
    };

    DiscoveryCommands(std::FILE* out, std::FILE* err, StopSignal* stop);

    // Lists the devices seen after the settle time, one per line (see DescribeDevice); with
    // `watch`, then prints each added, removed or changed device and connection state change,
    // timestamped, until the duration is over or a stop signal.
    ExitCode Devices(const Options& options, bool watch);
    // Prints device, registration, notifier and file change events as they come, one
    // timestamped line each, until the duration is over or a stop signal. File changes are
    // those of every device with a file service that this one sees.
    ExitCode Watch(const Options& options);
    // Sends the notifier event (type, payload). The core delivers it to every device that sees
    // this one; with `to`, it is sent only once that device is seen (Unreachable after the
    // timeout), otherwise after the settle time.
    ExitCode Notify(const Options& options, const std::string& type, const std::string& payload,
                    const std::optional<std::string>& to);
    // Registers with the master registrar at `registrar` ("HOST:PORT") with the account (user,
    // password) and prints the outcome: on success, then the devices seen after the settle time
    // (the registrar and the devices registered with it among them), and with a duration stays
    // registered that long, printing device events. AccessDenied when the registrar refuses
    // (or none answers there), Unreachable without an answer within the timeout, Usage for a
    // malformed address or no user.
    ExitCode Register(const Options& options, const std::string& registrar, const std::string& user,
                      const std::string& password);

private:
    // Waits `time`; true when a stop signal came.
    bool Pause(std::chrono::milliseconds time);
    void Print(const std::string& line);

    std::FILE* m_out;
    std::FILE* m_err;
    StopSignal* m_stop;  // not owned; may be null
};

}  // namespace Vixora::VXHost

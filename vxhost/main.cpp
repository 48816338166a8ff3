// vxhost: the library's command-line host. `vxhost demo` shows two devices at work; `vxhost
// share DIR` shares a folder and runs commands against it; `devices`, `watch` and `notify` work
// with the devices that discovery finds; the file commands reach a share by http:// URL or by
// device id (vx://DEVICE-ID/PATH).
#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/VXCoreInterop.h"
#include "vxhost/AccountProvider.h"
#include "vxhost/Demo.h"
#include "vxhost/DeviceAddress.h"
#include "vxhost/DiscoveryCommands.h"
#include "vxhost/ExitCode.h"
#include "vxhost/Registration.h"
#include "vxhost/RemoteShare.h"
#include "vxhost/ShareCommands.h"
#include "vxhost/SharedFolder.h"
#include "vxhost/StopSignal.h"
#include "vxhost/Text.h"

#if defined(_WIN32)
#include <io.h>
// Both platforms are given one pair of names for the terminal test used by RunScript.
#define VX_ISATTY _isatty
#define VX_FILENO _fileno
#else
#include <pthread.h>
#include <unistd.h>
#define VX_ISATTY isatty
#define VX_FILENO fileno
#endif

using namespace Vixora;
using namespace Vixora::VXHost;

namespace {

// Reads command lines from standard input. Interactive (a terminal): prompts, and goes on after
// a failure. A script: stops at the first failing line and answers its exit code.
ExitCode RunScript(ShareCommands& commands) {
    // Mode is fixed once, from whether standard input is a terminal, not from each line.
    const bool interactive = VX_ISATTY(VX_FILENO(stdin)) != 0;
    ExitCode last = ExitCode::Ok;
    std::string line;
    // Every line read is counted, including blank and comment lines, so messages name the line of
    // the input itself.
    for (int number = 1;; ++number) {
        if (interactive) {
            std::fputs("vxhost> ", stdout);
            std::fflush(stdout);
        }
        if (!std::getline(std::cin, line)) {
            break;
        }
        std::vector<std::string> words;
        try {
            words = ShareCommands::SplitLine(line);
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "vxhost: line %d: %s\n", number, e.what());
            last = ExitCode::Usage;
            if (!interactive) {
                return last;
            }
            continue;
        }
        // Empty lines and lines whose first word starts with '#' are skipped without changing
        // `last`.
        if (words.empty() || words.front().front() == '#') {
            continue;
        }
        // exit and quit stop reading without running anything. The code returned is that of the
        // last line run, or Ok in a terminal.
        if (words.front() == "exit" || words.front() == "quit") {
            break;
        }
        last = commands.Run(words, "vxhost");
        if (last != ExitCode::Ok && !interactive) {
            std::fprintf(stderr, "vxhost: stopped at line %d\n", number);
            return last;
        }
    }
    // A script that reaches the end or exit has had no failing line, because every failure
    // returned early. So `last` is Ok here in both modes.
    return interactive ? ExitCode::Ok : last;
}

// Serves the folder over HTTP until SIGINT or SIGTERM, as a device that others find by
// discovery. The signals are blocked before the devices start their threads, so that every
// thread inherits the mask and this one takes them.
ExitCode Serve(const std::string& folder, int port, const std::string& id, const std::string& name,
               const std::string& keys, const std::vector<std::string>& extra,
               std::unique_ptr<AccountProvider> master) {
    // Words after the folder would be commands, which cannot run while the folder is only served.
    if (!extra.empty()) {
        std::fprintf(stderr, "vxhost share: --port serves the folder and takes no command\n");
        return ExitCode::Usage;
    }
    // The signal mask must be in place before SharedFolder starts the devices' threads in its
    // constructor.
    StopSignal stop;
    // The user name is read before `master` is moved into the SharedFolder below.
    const std::string masterUser = master ? master->User() : std::string();
    SharedFolder shared(folder, port, id, name, keys, std::move(master));
    std::printf("vxhost: device %s (\"%s\") shares %s\n", shared.DeviceId().c_str(), name.c_str(),
                folder.c_str());
    if (!masterUser.empty()) {
        // The registrar listens where the folder is served: the port of the service's URL.
        const std::string url = shared.ServiceUrl();
        const auto authority = url.find("://") + 3;
        const auto path = url.find('/', authority);
        const auto colon = url.rfind(':', path);
        std::printf("vxhost: master registrar on port %s for user %s\n",
                    url.substr(colon + 1, path - colon - 1).c_str(), masterUser.c_str());
    }
    std::printf("vxhost: serving %s at %s (interrupt to stop)\n", folder.c_str(),
                shared.ServiceUrl().c_str());
    std::fflush(stdout);
    // The loop waits an hour at a time until a signal comes. On return, the SharedFolder ends its
    // client and devices.
    while (!stop.Wait(std::chrono::hours(1))) {
    }
    std::printf("vxhost: stopped\n");
    return ExitCode::Ok;
}

// Where `share --encrypt` keeps the device's key when --keys does not say: ~/.vxcore/devices
// (the current folder's .vxcore/devices without HOME).
std::string DefaultKeysFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the current folder.
    return (std::filesystem::path(home && *home ? home : ".") / ".vxcore" / "devices").string();
}

// Rounded, not truncated: 0.3 s is 299.99... ms in x87's extended precision (32-bit builds).
std::chrono::milliseconds Millis(double seconds) {
    // For example, a product such as 299.9999 rounds to 300 ms, where a truncating conversion
    // would give 299.
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// The share commands that also run on a URL, with what each does there.
const std::pair<const char*, const char*> kRemoteCommands[] = {
    {"ls", "List a folder at a URL"},
    {"get", "Download a file from a URL"},
    {"put", "Upload a local file to a URL"},
    {"rm", "Delete a file or folder at a URL"},
    {"mkdir", "Create a folder at a URL"},
    {"mv", "Move or rename within a service"},
    {"cp", "Copy within a service"},
    {"propget", "Show the custom properties at a URL"},
    {"propset", "Set a custom property at a URL"},
};

// The password of the command line, else the environment's VXHOST_PASSWORD.
std::string PasswordOr(std::string password) {
    // Only an empty --password reads the environment. With neither set, the password is empty.
    if (password.empty()) {
        const char* fromEnvironment = std::getenv("VXHOST_PASSWORD");
        password = fromEnvironment != nullptr ? fromEnvironment : "";
    }
    return password;
}

// Runs one share command whose URLs name a service (http://) or a device (vx://): the client is
// made for that service or that device's file service.
ExitCode RunRemote(std::vector<std::string> words, const std::string& user, std::string password,
                   std::chrono::milliseconds timeout, const std::string& registrar) {
    bool byDevice = false;
    for (const auto& word : words) {
        byDevice = byDevice || DeviceAddress::IsDeviceUrl(word);
    }
    std::string root;
    try {
        // The resolver gets the command's words and returns the root the client is made for. Its
        // std::invalid_argument is reported as a usage error.
        root = byDevice ? ResolveDeviceUrls(words) : ResolveUrls(words);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "vxhost %s: %s\n", words.front().c_str(), e.what());
        return ExitCode::Usage;
    }
    std::optional<Registration::Address> through;
    // --registrar is parsed only when given. Without it, the device is found by discovery alone.
    if (!registrar.empty()) {
        try {
            through = Registration::Parse(registrar);
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "vxhost %s: --registrar: %s\n", words.front().c_str(), e.what());
            return ExitCode::Usage;
        }
    }
    std::optional<RemoteShare::Account> account;
    // With no user there is no account, and any password is ignored.
    if (!user.empty()) {
        account = RemoteShare::Account{user, PasswordOr(std::move(password))};
    }
    // The device form carries the wait limit and the optional registrar. The URL form needs only
    // the root and the account.
    std::unique_ptr<RemoteShare> share =
        byDevice
            ? std::make_unique<RemoteShare>(RemoteShare::Device{root, timeout, through}, account)
            : std::make_unique<RemoteShare>(root, account);
    // `share` lives until the return, so its client stays valid while the command runs.
    ShareCommands commands(share->Client(), stdout, stderr);
    return commands.Run(words, "vxhost");
}

const char* kShareFooter =
    "Commands (each has --help):\n"
    "  ls [URI] [-R]             list a folder (default /)\n"
    "  get URI [LOCAL|-]         download a file\n"
    "  put LOCAL [URI]           upload a file\n"
    "  rm URI                    delete a file or a folder with its content\n"
    "  mkdir URI                 create a folder\n"
    "  mv SRC DEST [-f]          move or rename\n"
    "  cp SRC DEST [-f]          copy\n"
    "  propget URI [NAME]        show custom properties\n"
    "  propset URI NAME VALUE [--ns NS]   set a custom property\n"
    "Without a command, commands are read from standard input, one per line.\n"
    "With --port, the folder is served over WebDAV until interrupted; the URL and the device id\n"
    "are printed, and other vxhost processes reach the folder as vx://ID/PATH.\n"
    "Exit codes: 0 ok, 1 failed, 2 usage, 3 not found, 4 exists, 5 access denied, 6 I/O error,\n"
    "7 unreachable, 8 local file error.";

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("vxhost: a host of the VXCoreInterop library on the reference core", "vxhost");
    // Exactly one subcommand is required, so the dispatch below acts on a single branch.
    app.require_subcommand(1);

    auto* demo = app.add_subcommand(
        "demo", "Run two devices in one process: share, discover, register, transfer, notify");
    bool quiet = false;
    demo->add_flag("-q,--quiet", quiet, "Print only failures and the outcome");

    auto* share = app.add_subcommand("share", "Share a folder and run commands against it");
    std::string folder;
    share->add_option("dir", folder, "The folder to share")
        ->required()
        ->check(CLI::ExistingDirectory);
    std::optional<int> port;
    share
        ->add_option("-p,--port", port,
                     "Serve the folder over WebDAV on this loopback port (0: any free port) "
                     "until interrupted, instead of running commands")
        ->check(CLI::Range(0, 65535));
    std::string shareId;
    std::string shareName = "vxhost share";
    share->add_option("--id", shareId,
                      "The sharing device's id, by which others reach it (default: "
                      "vxhost-share-PID)");
    share->add_option("--name", shareName, "The sharing device's name")->capture_default_str();
    std::string keysFolder;
    share->add_option("--keys", keysFolder,
                      "Keep the sharing device's TLS key and certificate in this folder (made "
                      "on the first start, kept after): with --port it also serves TLS and "
                      "announces its certificate");
    bool encrypt = false;
    share->add_flag("--encrypt", encrypt,
                    "With --port, serve the folder over TLS only (plain HTTP is refused); the "
                    "key is kept in --keys, by default ~/.vxcore/devices");
    bool master = false;
    share->add_flag("--master", master,
                    "With --port, the sharing device takes the master role: it runs a master "
                    "registrar on its port for the account of -u/--password, and serves its "
                    "files to that account only");
    // Words after the folder are not parsed as options. They come back from remaining() and go to
    // ShareCommands as they stand.
    share->prefix_command();
    share->footer(kShareFooter);

    // The commands on the devices that discovery finds; each runs a device of its own.
    DiscoveryCommands::Options discovery;
    // --settle of devices, notify and register all write this one value, which only one of them
    // can set in a run.
    double settleSeconds = 1.5;
    std::optional<double> forSeconds;
    // --id and --name of each discovery command fill the same `discovery` fields.
    const auto addIdentity = [&](CLI::App* sub) {
        sub->add_option("--id", discovery.deviceId,
                        "This device's id (default: vxhost-COMMAND-PID)");
        sub->add_option("--name", discovery.deviceName, "This device's name")
            ->capture_default_str();
    };
    auto* devices = app.add_subcommand("devices", "List the devices that discovery finds");
    bool watchDevices = false;
    devices->add_flag("-w,--watch", watchDevices,
                      "Then print each device added, removed or changed and each connection "
                      "state change, until interrupted");
    devices->add_option("--for", forSeconds, "With --watch, stop after this many seconds")
        ->check(CLI::NonNegativeNumber);
    devices->add_option("--settle", settleSeconds, "Seconds to wait for discovery before listing")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    addIdentity(devices);
    devices->footer(
        "One line per device: ID  \"NAME\"  TYPE  CONNECTION-STATE  SERVICES (comma-separated).");

    auto* watch = app.add_subcommand(
        "watch", "Print device, registration, notifier and file change events as they come");
    watch->add_option("--for", forSeconds, "Stop after this many seconds")
        ->check(CLI::NonNegativeNumber);
    addIdentity(watch);
    watch->footer(
        "One line per event, UTC timestamp first: device added|removed|changed|state, "
        "registration on|off|failed,\nnotify SENDER TYPE PAYLOAD, change DEVICE URI, share DEVICE "
        "(whether its changes are heard).");

    auto* notify = app.add_subcommand("notify",
                                      "Send a notifier event to the devices that see "
                                      "this one");
    std::string eventType;
    std::string eventPayload;
    std::optional<std::string> notifyTo;
    notify->add_option("type", eventType, "The event type")->required();
    notify->add_option("payload", eventPayload, "The event payload")->required();
    notify->add_option("--to", notifyTo,
                       "Send once this device is seen (the event still reaches every device "
                       "that sees this one); exit 7 when it is not seen within --timeout");
    notify
        ->add_option("--settle", settleSeconds,
                     "Without --to, seconds to wait for discovery before sending")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    addIdentity(notify);
    auto* registerWith = app.add_subcommand(
        "register", "Register with a master registrar by address and list what it shows");
    std::string registrarAddress;
    registerWith->add_option("registrar", registrarAddress, "The registrar's HOST:PORT")
        ->required();
    registerWith->add_option("--for", forSeconds, "Stay registered this many seconds")
        ->check(CLI::NonNegativeNumber);
    registerWith
        ->add_option("--settle", settleSeconds,
                     "Seconds to wait for the registrar's devices before listing")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    addIdentity(registerWith);
    registerWith->footer(
        "The account is -u USER --password PASSWORD (or VXHOST_PASSWORD). Prints \"vxhost: "
        "registered with HOST:PORT as USER\"\nand then the devices seen (the registrar and the "
        "devices registered with it among them),\none per line as `devices` prints them; exit 5 "
        "when the registrar refuses, 7 without an answer\nwithin --timeout.");
    // --timeout (and --user) of the program may also follow these commands.
    for (auto* sub : {devices, watch, notify, registerWith}) {
        // Options of the program itself, such as --timeout or -u, are also accepted after these
        // commands.
        sub->fallthrough();
    }

    // The share commands on a service reached by URL: `vxhost get http://host:port/... [LOCAL]`.
    std::string user;
    std::string password;
    app.add_option("-u,--user", user, "User name for a service that asks for one");
    app.add_option("--password", password,
                   "Password for --user (default: the environment's VXHOST_PASSWORD)");
    std::string viaRegistrar;
    app.add_option("--registrar", viaRegistrar,
                   "For vx:// URLs: register with the master registrar at HOST:PORT first (with "
                   "-u/--password), and find the device through its listing");
    double timeoutSeconds = 10;
    app.add_option("--timeout", timeoutSeconds,
                   "Seconds to wait for the device of a vx:// URL or of notify --to to be seen")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    // Each remote command's name is kept with its subcommand, so the one that was used can be
    // found after parsing.
    std::vector<std::pair<std::string, CLI::App*>> remote;
    for (const auto& [name, what] : kRemoteCommands) {
        auto* sub = app.add_subcommand(name, what);
        // The command's own arguments are left unparsed here. ShareCommands::Run parses them, and
        // --help of `share` describes them.
        sub->prefix_command();
        sub->allow_extras();
        sub->footer(
            "URLs: http://HOST:PORT/PATH or https://; a device's share is at "
            "http://HOST:PORT/services/dav/N/.\nvx://DEVICE-ID/PATH names the file service of a "
            "device found by discovery (see\n`vxhost devices`); vxhost waits --timeout seconds "
            "(given before the command) to see it.\nSee `vxhost share --help` for each "
            "command's arguments.");
        remote.emplace_back(name, sub);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or the error. --help gives 0, and any other parse error becomes
        // the usage code.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : static_cast<int>(ExitCode::Usage);
    }

    try {
        if (*demo) {
            return static_cast<int>(Demo(stdout, quiet).Run());
        }
        for (const auto& [name, sub] : remote) {
            if (*sub) {
                std::vector<std::string> words{name};
                const auto rest = sub->remaining();
                words.insert(words.end(), rest.begin(), rest.end());
                // For example, the default --timeout of 10 s is passed as 10000 ms.
                return static_cast<int>(
                    RunRemote(words, user, password, Millis(timeoutSeconds), viaRegistrar));
            }
        }
        if (*devices || *watch || *notify || *registerWith) {
            discovery.settle = Millis(settleSeconds);
            discovery.timeout = Millis(timeoutSeconds);
            // Without --for, `duration` keeps the default given by DiscoveryCommands::Options.
            if (forSeconds) {
                discovery.duration = Millis(*forSeconds);
            }
            // The command's device is made inside the calls below, after the mask is set here, so
            // its threads inherit it.
            StopSignal stop;  // before the command's device starts its threads
            DiscoveryCommands commands(stdout, stderr, &stop);
            if (*devices) {
                return static_cast<int>(commands.Devices(discovery, watchDevices));
            }
            if (*watch) {
                return static_cast<int>(commands.Watch(discovery));
            }
            if (*registerWith) {
                return static_cast<int>(
                    commands.Register(discovery, registrarAddress, user, PasswordOr(password)));
            }
            return static_cast<int>(commands.Notify(discovery, eventType, eventPayload, notifyTo));
        }
        // These share-only checks come after the other commands have returned, so they apply only
        // to `share`. --master needs a port for the registrar and a user for its account.
        if (master && (!port || user.empty())) {
            std::fprintf(stderr,
                         "vxhost share: --master needs --port and -u USER (the registrar's "
                         "account)\n");
            return static_cast<int>(ExitCode::Usage);
        }
        if (encrypt && !port) {
            std::fprintf(stderr, "vxhost share: --encrypt needs --port\n");
            return static_cast<int>(ExitCode::Usage);
        }
        if (port) {
            if (encrypt) {
                // The core's switch for the whole process, set before any device starts.
                ::setenv("VX_REQUIRE_ENCRYPTION", "1", 1);
                // The default keys folder is used only with --encrypt. Without it, an empty --keys
                // leaves the serving device with no keys folder.
                if (keysFolder.empty()) {
                    keysFolder = DefaultKeysFolder();
                }
            }
            return static_cast<int>(Serve(
                folder, *port, shareId, shareName, keysFolder, share->remaining(),
                master ? std::make_unique<AccountProvider>(user, PasswordOr(password)) : nullptr));
        }
        // Without --port, the folder is shared inside this process only, and commands reach it
        // through the in-process client device.
        SharedFolder shared(folder, std::nullopt, shareId, shareName);
        ShareCommands commands(shared.Client(), stdout, stderr);
        const std::vector<std::string> words = share->remaining();
        // No words after the folder means commands are read from standard input.
        return static_cast<int>(words.empty() ? RunScript(commands)
                                              : commands.Run(words, "vxhost share"));
    } catch (const VXException& e) {
        // Any VXException from the branches above is printed with its code and mapped to the
        // process exit code by ExitCodeFor.
        std::fprintf(stderr, "vxhost: %s (error code %d)\n", Utf8(e.GetDescription()).c_str(),
                     static_cast<int>(e.GetCode()));
        return static_cast<int>(ExitCodeFor(e.GetCode()));
    }
}

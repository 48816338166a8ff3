// The demo: two devices of this process sharing, finding, registering, transferring, notifying.
#include "vxhost/Demo.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "api/VXCoreInterop.h"
#include "hostkit/FolderFileService.h"
#include "refcore/NotifierInbox.h"
#include "vxhost/EventLog.h"
#include "vxhost/HostDevice.h"
#include "vxhost/LoopbackPort.h"
#include "vxhost/ProgressBar.h"
#include "vxhost/ShareCommands.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {

namespace {

// Device ids as UTF-16 literals, handed to the core through Vx; the lines the steps wait for, such
// as "added vxhost-office Office", spell the same ids as plain text.
constexpr char16_t kOfficeId[] = u"vxhost-office";
constexpr char16_t kLaptopId[] = u"vxhost-laptop";
// 24 << 20 is 25,165,824 bytes (24 MiB); the download step later reads this file and its copy
// fully into memory to compare them.
constexpr std::size_t kPhotoSize = 24u << 20;

// Views a char16_t literal as VXChar text in place, with no copy, so the static ids can be given
// to StartupParams and the client factories.
const VXChar* Vx(const char16_t* text) {
    return reinterpret_cast<const VXChar*>(text);
}

// Every check inside a step ends through this throw; Step catches it as a std::exception and turns
// it into that step's FAILED line, so a failed check ends only the current step.
[[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error(why);
}

// Reads the whole file as bytes; a file that cannot be opened throws through Fail instead of
// yielding an empty vector that could compare equal to another empty read.
std::vector<char> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail("cannot read " + path.string());
    }
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The stream is checked after the write, so both a failed open (which leaves the stream failed and
// makes write do nothing) and a failed write throw; trunc replaces any earlier file of that name.
void WriteFile(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        Fail("cannot write " + path.string());
    }
}

// One account's user name and password, given to whoever asks.
class DemoCredentials final : public ICredentials, public ICredentialsProvider {
public:
    // Both devices are given this one provider, and the user name returned here is what the
    // registration steps wait to hear as "on demo" and "off demo".
    VXString GetUserName() override { return ToVX("demo"); }
    VXString GetPassword() override { return ToVX("correct horse"); }
    ICredentials* GetCredentials() override { return this; }
};

// Turns the laptop's device events into text lines of its EventLog; the discovery step waits for
// the exact line built here from id and name, "added vxhost-office Office".
class DeviceWatcher final : public IDeviceChangeListener, public EventLog {
public:
    void VX_STDCALL OnDeviceAdded(DeviceSpec spec) override {
        Record("added " + Utf8(spec.id) + " " + Utf8(spec.name));
    }
    void VX_STDCALL OnDeviceRemoved(const VXString& id) override { Record("removed " + Utf8(id)); }
    void VX_STDCALL OnDeviceChanged(DeviceSpec spec) override {
        Record("changed " + Utf8(spec.id));
    }
    void VX_STDCALL OnConnectionStateChanged(const VXString& id, ConnectionState state) override {
        // The state is written as its enum's integer value, not as a name.
        Record("state " + Utf8(id) + " " + std::to_string(static_cast<int>(state)));
    }
};

// Its lines "on USER", "off USER" and "failed HOST:PORT USER" are what the registration and
// teardown steps wait for or quote.
class RegistrationWatcher final : public IMasterRegistrationStateListener, public EventLog {
public:
    void VX_STDCALL VXRegistrationStateChanged(const VXString& user, bool bOn) override {
        Record((bOn ? "on " : "off ") + Utf8(user));
    }
    // The third argument is not recorded, so a failure line holds only the registrar's address and
    // the user.
    void VX_STDCALL VXRegistrationFailed(const RegistrarHost& host, const VXString& user,
                                         const VXString&) override {
        Record("failed " + Utf8(host.hostname) + ":" + std::to_string(host.port) + " " +
               Utf8(user));
    }
};

class ChangeWatcher final : public IDAVChangeListener, public EventLog {
public:
    // Lines have the form "DEVICE-ID URI", e.g. "vxhost-office /notes.txt", which the notification
    // step waits for one by one.
    void VX_STDCALL OnObjectsChanged(const VXString& deviceId, IDAVResource* resource) override {
        // The URI is copied into a std::string before Dispose below, since the resource is not
        // used after it is given back; a null resource is logged with "?" as its URI.
        std::string uri = resource != nullptr ? Utf8(resource->GetURI()) : std::string("?");
        if (resource != nullptr) {
            resource->Dispose();  // the listener owns what it is handed
        }
        Record(Utf8(deviceId) + " " + uri);
    }
};

// The temporary folders of the demo, removed at the end whatever happened.
struct Scratch {
    std::filesystem::path root;
    Scratch() {
        // The folder name ends in a random number below 1,000,000, so demos running at once are
        // unlikely to share a folder; create_directories also makes root itself.
        std::random_device seed;
        root = std::filesystem::temp_directory_path() /
               ("vxhost-demo-" + std::to_string(seed() % 1000000));
        std::filesystem::create_directories(root / "share" / "photos");
        std::filesystem::create_directories(root / "laptop");
    }
    ~Scratch() {
        // The error_code overload keeps remove_all from throwing out of a destructor that runs on
        // every exit from Run, early returns included.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

// Deleters for unique_ptr: these objects are ended through Dispose, not delete, and unique_ptr
// calls a deleter only for a non-null pointer.
struct FolderDisposer {
    void operator()(HostKit::FolderFileService* p) const { p->Dispose(); }
};
struct ClientDisposer {
    void operator()(IDAVFileService* p) const { p->Dispose(); }
};

}  // namespace

Demo::Demo(std::FILE* out, bool quiet) : m_out(out), m_quiet(quiet) {}

// Detail lines sit four spaces in, under their step's "[N] title" header, and are dropped entirely
// in quiet mode.
void Demo::Say(const std::string& line) {
    if (!m_quiet) {
        std::fprintf(m_out, "    %s\n", line.c_str());
    }
}

bool Demo::Step(const char* title, const std::function<void()>& body) {
    // The counter rises before the body runs, so a failing step still takes its number; e.g. the
    // third step failing prints "[3] ...: FAILED: reason".
    ++m_number;
    if (!m_quiet) {
        std::fprintf(m_out, "[%d] %s\n", m_number, title);
        // Flushed so the header shows before anything the body or the core prints.
        std::fflush(m_out);
    }
    std::string failure;
    try {
        body();
    } catch (const VXException& e) {
        failure = Utf8(e.GetDescription()) + " (error code " +
                  std::to_string(static_cast<int>(e.GetCode())) + ")";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Success means only that the body returned without throwing; nothing else is checked here.
    if (failure.empty()) {
        if (!m_quiet) {
            std::fprintf(m_out, "    ok\n");
        }
        return true;
    }
    ++m_failed;
    // Failures print even in quiet mode, without indent there since no header precedes them, e.g.
    // "[7] The laptop uploads its notes: FAILED: the upload failed".
    std::fprintf(m_out, "%s[%d] %s: FAILED: %s\n", m_quiet ? "" : "    ", m_number, title,
                 failure.c_str());
    std::fflush(m_out);
    return false;
}

ExitCode Demo::Run() {
    Scratch scratch;
    const auto share = scratch.root / "share";
    const auto laptopFiles = scratch.root / "laptop";
    DemoCredentials credentials;
    DeviceWatcher devices;
    RegistrationWatcher registrations;
    ChangeWatcher changes;
    // The office listens where no one else does, so that two demos on one machine do not meet.
    int registrarPort = 0;

    // Declared in the order they are made; they end in reverse: the client before the devices,
    // the devices before the folder service that the office's DAV service serves.
    std::unique_ptr<HostKit::FolderFileService, FolderDisposer> files;
    std::unique_ptr<HostDevice> office;
    std::unique_ptr<HostDevice> laptop;
    std::unique_ptr<IDAVFileService, ClientDisposer> client;
    // Set only once the change listener is registered, so teardown unregisters only what was
    // registered.
    bool listening = false;
    std::unique_ptr<ShareCommands> commands;

    Step("The office puts files into its folder", [&] {
        WriteFile(share / "readme.txt",
                  std::vector<char>{'W', 'e', 'l', 'c', 'o', 'm', 'e', ' ', 't', 'o', ' ',
                                    't', 'h', 'e', ' ', 'o', 'f', 'f', 'i', 'c', 'e', '\n'});
        // Filled from a fixed-seed generator, so every run writes the same bytes; each 32-bit draw
        // is narrowed to one char.
        std::vector<char> photo(kPhotoSize);
        std::mt19937 random(2026);
        std::generate(photo.begin(), photo.end(), [&] { return static_cast<char>(random()); });
        WriteFile(share / "photos" / "holiday.raw", photo);
        Say("readme.txt, photos/holiday.raw (" + HumanSize(kPhotoSize) + ") in " + share.string());
    });

    // Without the office no later step has anyone to talk to, so a failure here ends Run at once
    // with Failed, before the summary line.
    const bool shared = Step("The office shares the folder and runs a master registrar", [&] {
        // files is set before the DAV service is made from files.get(), and is declared before
        // office so that the folder service ends only after the office device.
        files.reset(HostKit::FolderFileService::Create(share));
        StartupParams params;
        params.deviceID = Vx(kOfficeId);
        params.deviceName = ToVX("Office");
        params.deviceType = DeviceType::Server;
        params.enableBroadcastDiscovery = true;
        params.openListeningPort = true;
        // Kept in registrarPort because the laptop's registrar entry must name this same port.
        registrarPort = FreeLoopbackPort();
        params.listeningPort = registrarPort;
        params.credentialsProvider = &credentials;
        // A two-element array of services: the DAV file service over the shared folder and the
        // information service that the ping step queries.
        params.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
            new IVXService* [2] { CreateDAVService(files.get()), CreateInfoService() }, 2));
        office = std::make_unique<HostDevice>(params);
        (*office)->EnableMasterRole(true);
        (*office)->Start();
        Say("device vxhost-office started: DAV file service and information service, registrar "
            "at localhost:" +
            std::to_string(registrarPort));
    });
    if (!shared) {
        return ExitCode::Failed;
    }

    // The laptop opens no listening port; its only registrar is localhost at the port the office
    // was given above.
    const bool seen = Step("The laptop starts and discovers the office", [&] {
        StartupParams params;
        params.deviceID = Vx(kLaptopId);
        params.deviceName = ToVX("Laptop");
        params.deviceType = DeviceType::Computer;
        params.enableBroadcastDiscovery = true;
        params.credentialsProvider = &credentials;
        // An array of one RegistrarHost, filled in by the next two lines.
        params.registrars = VXArray<RegistrarHost>(
            new VXArrayPrimitiveContainer<RegistrarHost>(new RegistrarHost[1], 1));
        params.registrars[0].hostname = ToVX("localhost");
        params.registrars[0].port = registrarPort;
        laptop = std::make_unique<HostDevice>(params);
        (*laptop)->AddChangeListener(&devices);
        (*laptop)->Start();
        // WaitForLine returning false fails the step, and without discovery Run returns Failed
        // right after it.
        if (!devices.WaitForLine("added vxhost-office Office")) {
            Fail("the laptop did not hear the office appear");
        }
        Say("heard: vxhost-office (\"Office\") appeared");
    });
    if (!seen) {
        return ExitCode::Failed;
    }

    Step("The laptop pings the office's information service", [&] {
        // A client for the office's information service, reached through the laptop's device.
        IInfoService* info = CreateInfoServiceClient(VXString(Vx(kOfficeId)), laptop->get());
        if (info == nullptr) {
            Fail("no information service client");
        }
        // The guard disposes the client on every exit from the step, the throws of Fail below
        // included.
        std::unique_ptr<IInfoService, void (*)(IInfoService*)> guard(
            info, [](IInfoService* p) { p->Dispose(); });
        if (!info->Ping()) {
            Fail("the ping was not answered");
        }
        DeviceSpec spec = info->GetDeviceSpecification();
        Say("ping answered; the office describes itself as \"" + Utf8(spec.name) + "\" with " +
            std::to_string(spec.services.GetCount()) + " services");
    });

    Step("The laptop registers with the office's registrar", [&] {
        (*laptop)->AddMasterRegistrationStateListener(&registrations);
        (*laptop)->AddDeviceToMRegistrar();
        // On failure the last registration line heard is quoted, e.g. "heard: failed
        // localhost:PORT demo", or the step says nothing came.
        if (!registrations.WaitForLine("on demo")) {
            const auto heard = registrations.Lines();
            Fail(heard.empty() ? "no answer from the registrar" : "heard: " + heard.back());
        }
        Say("registered as user demo");
    });

    const bool browsing = Step("The laptop browses the shared folder", [&] {
        // The client stays in `client` for every later file step and for teardown; the change
        // listener is registered on it at once so no change of the later steps is missed.
        client.reset(CreateDACClient(Vx(kOfficeId), laptop->get(), nullptr));
        client->RegisterDAVChangeListener(&changes);
        listening = true;
        // ShareCommands gets the client and m_out for both of its streams; every later file step
        // runs its command words through it.
        commands = std::make_unique<ShareCommands>(*client, m_out, m_out);
        // The words are given as on a command line; any result but ExitCode::Ok fails the step.
        if (commands->Run({"ls", "/", "-R"}, "ls") != ExitCode::Ok) {
            Fail("the listing failed");
        }
    });
    // The later steps use client and commands, so Run stops here when browsing failed.
    if (!browsing) {
        return ExitCode::Failed;
    }

    Step("The laptop downloads the photo, with a progress bar", [&] {
        const auto local = laptopFiles / "holiday.raw";
        if (commands->Run({"get", "/photos/holiday.raw", local.string()}, "get") != ExitCode::Ok) {
            Fail("the download failed");
        }
        // The whole download is compared byte for byte with the office's original, read straight
        // from the office's folder, not through the share.
        if (ReadFile(local) != ReadFile(share / "photos" / "holiday.raw")) {
            Fail("the downloaded bytes differ from the office's");
        }
        Say("the downloaded file is byte-identical to the office's");
    });

    Step("The laptop uploads its notes", [&] {
        const std::vector<char> notes{'m', 'e', 'e', 't', ' ', 'a', 't', ' ', '1', '0', '\n'};
        WriteFile(laptopFiles / "notes.txt", notes);
        if (commands->Run({"put", (laptopFiles / "notes.txt").string(), "/notes.txt"}, "put") !=
            ExitCode::Ok) {
            Fail("the upload failed");
        }
        // Read straight from the office's folder, so the check shows the bytes reached the disk
        // the DAV service serves.
        if (ReadFile(share / "notes.txt") != notes) {
            Fail("the office's copy differs from the laptop's notes");
        }
        Say("the office's folder now holds notes.txt with the laptop's bytes");
    });

    Step("The laptop copies the notes into photos/", [&] {
        if (commands->Run({"cp", "/notes.txt", "/photos/notes.txt"}, "cp") != ExitCode::Ok) {
            Fail("the copy failed");
        }
        // Checked in the office's folder directly, not through the client.
        if (!std::filesystem::is_regular_file(share / "photos" / "notes.txt")) {
            Fail("photos/notes.txt is not in the office's folder");
        }
    });

    Step("The laptop moves the copy to archive.txt", [&] {
        if (commands->Run({"mv", "/photos/notes.txt", "/archive.txt"}, "mv") != ExitCode::Ok) {
            Fail("the move failed");
        }
        // A move must both remove the source and create the target.
        if (std::filesystem::exists(share / "photos" / "notes.txt") ||
            !std::filesystem::is_regular_file(share / "archive.txt")) {
            Fail("the office's folder does not show the move");
        }
    });

    Step("The laptop sets and reads a custom property", [&] {
        // The property is set under an explicit namespace and read back by name alone; both
        // commands must succeed.
        if (commands->Run({"propset", "/archive.txt", "reviewed", "yes", "--ns", "urn:vxhost:demo"},
                          "propset") != ExitCode::Ok ||
            commands->Run({"propget", "/archive.txt", "reviewed"}, "propget") != ExitCode::Ok) {
            Fail("the property did not go through");
        }
        // Then checked twice through the client itself: among the resource's property names, then
        // with its value.
        VXArray<IDAVProperty*> names = client->GetAdvPropertyNames(ToVX("/archive.txt"));
        bool named = false;
        // named stays true once set; null entries are skipped.
        for (int i = 0; i < names.GetCount(); ++i) {
            named = named || (names[i] != nullptr && Utf8(names[i]->GetName()) == "reviewed");
        }
        if (!named) {
            Fail("the property's name is not among the resource's property names");
        }
        DAVPropertyTypes custom = DAVPropertyTypes::Custom;
        // Asks for custom properties only: one type, passed as a pointer to a single value with a
        // count of 1.
        IDAVResource* resource = client->QueryAdvProperties(ToVX("/archive.txt"), &custom, 1);
        // The queried resource is given back through Dispose on every exit.
        std::unique_ptr<IDAVResource, void (*)(IDAVResource*)> guard(
            resource, [](IDAVResource* p) { p->Dispose(); });
        VXArray<IDAVProperty*> properties = resource->GetProperties();
        bool found = false;
        for (int i = 0; i < properties.GetCount(); ++i) {
            found = found ||
                    (properties[i] != nullptr && Utf8(properties[i]->GetName()) == "reviewed" &&
                     Utf8(properties[i]->GetValue()) == "yes");
        }
        if (!found) {
            Fail("the property read back is not reviewed = yes");
        }
        Say("read back through the property names and the resource's properties");
    });

    Step("The laptop heard the office's change notifications", [&] {
        // The put, cp and mv steps should each have caused one notification naming its path; each
        // is awaited in turn as "vxhost-office PATH".
        for (const char* uri : {"/notes.txt", "/photos/notes.txt", "/archive.txt"}) {
            const std::string expected = "vxhost-office " + std::string(uri);
            if (!changes.WaitForLine(expected)) {
                Fail("no change notification for " + std::string(uri));
            }
        }
        for (const auto& line : changes.Lines()) {
            // Drops the device id and the first space, e.g. "vxhost-office /archive.txt" becomes
            // "/archive.txt".
            Say("heard: change of " + line.substr(line.find(' ') + 1) + " on vxhost-office");
        }
    });

    Step("The laptop sends a notifier event to the devices that see it", [&] {
        IVXNotifier* notifier = (*laptop)->GetNotifier();
        if (notifier == nullptr) {
            Fail("the laptop has no notifier");
        }
        // The notifier is disposed on every exit, the polling failure below included.
        std::unique_ptr<IVXNotifier, void (*)(IVXNotifier*)> guard(
            notifier, [](IVXNotifier* p) { p->Dispose(); });
        notifier->SendEvent(ToVX("demo.finished"), ToVX("the laptop is done"));
        // The office's inbox, read through the reference core's own API.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            // The office's inbox is looked up by its id; an event counts only when both its type
            // and its sender match.
            for (const auto& e : RefCore::NotifierInbox::Received(kOfficeId)) {
                if (e.type == u"demo.finished" && e.senderId == kLaptopId) {
                    Say("the office received \"demo.finished\": \"" +
                        Utf8(reinterpret_cast<const VXChar*>(e.payload.c_str())) + "\"");
                    // Returning from the lambda ends the step as a success.
                    return;
                }
            }
            // The deadline is checked after each scan, so the step fails on the first scan that
            // ends past five seconds; scans are about 10 ms apart.
            if (std::chrono::steady_clock::now() > deadline) {
                Fail("the office did not receive the event");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    Step("The laptop leaves the registrar and both devices stop", [&] {
        // The listener is taken off the client before reset disposes the client.
        if (listening) {
            client->UnregisterDAVChangeListener(&changes);
        }
        // Disposing the client here, before either device stops, keeps it from outliving the
        // laptop device it was made through.
        client.reset();
        (*laptop)->RemoveDeviceFromMRegistrar();
        // "off demo" confirms the registration ended; the listener is removed only afterwards, so
        // that line can still arrive.
        if (!registrations.WaitForLine("off demo")) {
            Fail("the registration did not end");
        }
        (*laptop)->RemoveMasterRegistrationStateListener(&registrations);
        (*laptop)->Stop();
        (*laptop)->RemoveChangeListener(&devices);
        (*office)->Stop();
        Say("registration ended; both devices stopped");
    });

    // With all fourteen steps run, e.g. one failure prints "demo FAILED: 13 of 14 steps did what
    // they should"; the early returns above leave this line out.
    std::fprintf(m_out, "%s: %d of %d steps did what they should\n",
                 m_failed == 0 ? "demo passed" : "demo FAILED", m_number - m_failed, m_number);
    return m_failed == 0 ? ExitCode::Ok : ExitCode::Failed;
}

}  // namespace Vixora::VXHost

// A host shares a folder; a second device of the process lists it and copies a file out of it.
// Usage: share_folder DIR FILE   (FILE is a name inside DIR; the copy lands in DIR/FILE.copy)
#include <cstdio>
#include <string>
#include <thread>

#include "api/VXCoreInterop.h"
#include "hostkit/FolderFileService.h"

using namespace Vixora;

namespace {

VXString Text(const std::string& ascii) {
    std::u16string wide(ascii.begin(), ascii.end());
    return VXString(reinterpret_cast<const VXChar*>(wide.c_str()));
}

std::string Ascii(const VXString& text) {
    std::string out;
    for (const VXChar* p = text.get(); p != nullptr && *p != 0; ++p) {
        out += *p < 0x80 ? static_cast<char>(*p) : '?';
    }
    return out;
}

StartupParams Device(const char* id) {
    StartupParams params;
    params.deviceID = Text(id);
    params.deviceName = Text(id);
    params.deviceType = DeviceType::Computer;
    params.enableBroadcastDiscovery = true;
    return params;
}

// Waits until `core` sees the device `id` (at most five seconds).
bool Sees(IVXCore* core, const std::string& id) {
    for (int tries = 0; tries < 500; ++tries) {
        VXArray<DeviceSpec> devices = core->GetDeviceList();
        for (int i = 0; i < devices.GetCount(); ++i) {
            if (Ascii(devices[i].id) == id) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: share_folder DIR FILE\n");
        return 2;
    }
    int rc = 1;
    // The host owns its file service; it must outlive the device that serves it.
    HostKit::FolderFileService* files = nullptr;
    IVXCore* office = nullptr;
    IVXCore* laptop = nullptr;
    IDAVFileService* client = nullptr;
    try {
        files = HostKit::FolderFileService::Create(argv[1]);
        StartupParams serving = Device("office");
        // The array owns the DAV service and disposes it with its last copy.
        serving.services = VXArray<IVXService*>(new VXArrayInterfaceContainer<IVXService*>(
            new IVXService* [1] { CreateDAVService(files) }, 1));
        office = CreateVXCore(serving);
        laptop = CreateVXCore(Device("laptop"));
        office->Start();
        laptop->Start();
        if (Sees(laptop, "office")) {
            client = CreateDACClient(Text("office").get(), laptop, nullptr);
            IDAVResource* root = client->Browse(Text("/"), 1);
            VXArray<IDAVResource*> children = root->GetChildNodes();
            for (int i = 0; i < children.GetCount(); ++i) {
                std::printf("%s%s\n", Ascii(children[i]->GetURI()).c_str(),
                            children[i]->IsFolder() ? "/" : "");
            }
            root->Dispose();
            const std::string name = std::string("/") + argv[2];
            client->Copy(Text(name), Text(name + ".copy"), true);
            std::printf("copied %s to %s.copy\n", name.c_str(), name.c_str());
            rc = 0;
        }
    } catch (const VXException& e) {
        std::fprintf(stderr, "failed: %s (error code %d)\n", Ascii(e.GetDescription()).c_str(),
                     static_cast<int>(e.GetCode()));
    }
    // Ending in reverse: the client, the devices (stopped first), then the file service.
    if (client != nullptr) {
        client->Dispose();
    }
    for (IVXCore* core : {laptop, office}) {
        if (core != nullptr) {
            core->Stop();
            core->Dispose();
        }
    }
    if (files != nullptr) {
        files->Dispose();
    }
    return rc;
}

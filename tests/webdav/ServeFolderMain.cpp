// webdav_serve: shares a folder over WebDAV on a loopback port for the interop scripts and the
// two-process tests, printing the share's URL, until its standard input closes or the time limit
// passes. The sharing device has broadcast discovery on, so devices of other processes find it
// by its id (DEVICE-ID, default "webdav-serve"). With VX_SERVE_REGISTRAR=USER:PASSWORD in the
// environment the device is also a master registrar admitting that account.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "tests/webdav/ServedFolder.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: webdav_serve FOLDER SECONDS [DEVICE-ID]\n");
        return 2;
    }
    try {
        std::unique_ptr<Vixora::WebDAVTesting::Account> account;
        if (const char* given = std::getenv("VX_SERVE_REGISTRAR")) {
            const std::string text = given;
            const auto colon = text.find(':');
            account = std::make_unique<Vixora::WebDAVTesting::Account>(
                text.substr(0, colon), colon == std::string::npos ? "" : text.substr(colon + 1));
        }
        Vixora::WebDAVTesting::ServedFolder share(argv[1], argc == 4 ? argv[3] : "webdav-serve", 0,
                                                  account.get());
        std::printf("%s\n", share.Url().c_str());
        std::fflush(stdout);
        // Ends when the script closes our input or at the limit, whichever comes first.
        // The reader stays blocked on the input when the limit ends the wait; it is detached, so
        // leaving main does not wait for it.
        auto closed = std::make_shared<std::promise<void>>();
        std::thread([closed] {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            closed->set_value();
        }).detach();
        closed->get_future().wait_for(std::chrono::seconds(std::atoi(argv[2])));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "webdav_serve: %s\n", e.what());
        return 1;
    } catch (const Vixora::VXException& e) {
        std::fprintf(stderr, "webdav_serve: VXException %d\n", static_cast<int>(e.GetCode()));
        return 1;
    }
}

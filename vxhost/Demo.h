// Demo: two devices in one process doing what a host does, step by step, with an account.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "vxhost/ExitCode.h"

namespace Vixora::VXHost {

// The office device shares a folder through the host kit and runs a master registrar; the
// laptop discovers it, pings its information service, registers, browses, downloads, uploads,
// copies, moves, sets and reads a custom property, hears the changes and sends a notifier event.
// Each step prints what it did and whether it did what it should. The folder lives in a
// temporary directory that Run removes.
class Demo {
public:
    Demo(std::FILE* out, bool quiet);

    // Ok only when every step did what it should; Failed otherwise.
    ExitCode Run();

private:
    // Runs one step: `body` prints details through Say and returns normally when the step did
    // what it should; a failure is reported with its reason and the later steps still run
    // where they can.
    bool Step(const char* title, const std::function<void()>& body);
    void Say(const std::string& line);

    std::FILE* m_out;
    bool m_quiet;
    int m_number = 0;
    int m_failed = 0;
};

}  // namespace Vixora::VXHost

// Reading VmRSS and VmHWM from /proc/self/status.
#include "bench/ProcessMemory.h"

#include <fstream>
#include <string>

namespace Vixora::Bench {
namespace {

std::int64_t g_start = 0;

// The value of one "Name:   1234 kB" line of /proc/self/status in bytes, or 0 when absent.
std::int64_t StatusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stoll(line.substr(name.size() + 1)) * 1024;
        }
    }
    return 0;
}

}  // namespace

void ProcessMemory::RecordStart() {
    g_start = Resident();
}

std::int64_t ProcessMemory::StartResident() {
    return g_start;
}

std::int64_t ProcessMemory::Resident() {
    return StatusBytes("VmRSS");
}

std::int64_t ProcessMemory::PeakResident() {
    return StatusBytes("VmHWM");
}

void ProcessMemory::ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace Vixora::Bench

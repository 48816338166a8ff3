// ProgressBar: how far a transfer has come, drawn on the terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace Vixora::VXHost {

// On a terminal the bar appears once a transfer has taken longer than a moment and is redrawn
// in place a few times a second; every transfer ends with one summary line (with the bar at its
// final state), so logs and pipes see the outcome without the redraws.
//
// Concurrency: Advance may be called from any thread (an upload's bytes are read on the core's
// side of the call); m_Mutex guards the counters and the drawing.
class ProgressBar {
public:
    // `total` is the expected number of bytes, 0 when unknown.
    ProgressBar(std::string label, std::uint64_t total, std::FILE* out = stderr);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Advance(std::uint64_t bytes);
    // Ends the bar: the summary line says how many bytes passed in what time. `ok` false marks
    // the transfer as failed. Called once; the destructor ends an unended bar as failed.
    void Finish(bool ok = true);

    std::uint64_t Done() const;

private:
    void DrawLocked(bool final, bool ok);

    using Clock = std::chrono::steady_clock;
    const std::string m_label;
    const std::uint64_t m_total;
    std::FILE* const m_out;
    const bool m_terminal;
    const Clock::time_point m_started = Clock::now();

    mutable std::mutex m_Mutex;  // guards everything below
    std::uint64_t m_done = 0;
    Clock::time_point m_lastDrawn{};
    bool m_finished = false;
};

// Sizes for people: "512 B", "3.2 KiB", "64.0 MiB".
std::string HumanSize(std::uint64_t bytes);

}  // namespace Vixora::VXHost

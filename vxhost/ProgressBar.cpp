// Drawing a transfer's progress.
#include "vxhost/ProgressBar.h"

#include <algorithm>

#if defined(_WIN32)
#include <io.h>
#define VX_ISATTY _isatty
#define VX_FILENO _fileno
#else
#include <unistd.h>
#define VX_ISATTY isatty
#define VX_FILENO fileno
#endif

namespace Vixora::VXHost {

namespace {

constexpr auto kMoment = std::chrono::milliseconds(250);  // no bar for quicker transfers
constexpr auto kRedraw = std::chrono::milliseconds(100);  // at most ten redraws a second
constexpr int kWidth = 24;                                // cells of the bar

}  // namespace

std::string HumanSize(std::uint64_t bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    // Counts below 1024 are printed whole, without a decimal: 512 gives "512 B".
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Divides until the value is below 1024 or TiB is reached. For example, 3355443 bytes becomes
    // 3276.8 and then 3.2, which prints "3.2 MiB". Beyond TiB the number just grows.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

ProgressBar::ProgressBar(std::string label, std::uint64_t total, std::FILE* out)
    : m_label(std::move(label)),
      m_total(total),
      m_out(out),
      m_terminal(VX_ISATTY(VX_FILENO(out)) != 0) {}

ProgressBar::~ProgressBar() {
    // An unfinished bar ends as failed. After an explicit Finish, the m_finished guard makes this
    // call do nothing.
    Finish(false);
}

void ProgressBar::Advance(std::uint64_t bytes) {
    std::lock_guard lock(m_Mutex);
    m_done += bytes;
    const auto now = Clock::now();
    // Bytes are always counted, even when nothing is drawn. m_lastDrawn starts at the clock's
    // epoch, so kRedraw never holds back the first draw after kMoment.
    if (m_terminal && !m_finished && now - m_started >= kMoment && now - m_lastDrawn >= kRedraw) {
        m_lastDrawn = now;
        DrawLocked(false, true);
    }
}

void ProgressBar::Finish(bool ok) {
    std::lock_guard lock(m_Mutex);
    if (m_finished) {
        return;
    }
    m_finished = true;
    DrawLocked(true, ok);
}

std::uint64_t ProgressBar::Done() const {
    std::lock_guard lock(m_Mutex);
    return m_done;
}

void ProgressBar::DrawLocked(bool final, bool ok) {
    // Time is measured from construction, not from the first Advance.
    const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    std::string bar;
    // With an unknown total (0) there is no bar or percentage, only the bytes done.
    if (m_total > 0) {
        const double share =
            std::min(1.0, static_cast<double>(m_done) / static_cast<double>(m_total));
        // Truncation rounds down: 5 of 8 bytes gives share 0.625, which fills 15 of 24 cells and
        // shows 62%.
        const int cells = static_cast<int>(share * kWidth);
        // Built piecewise: g++ 12 warns wrongly (-Wrestrict) on "[" + text in optimised builds.
        bar = "[";
        bar.append(static_cast<std::size_t>(cells), '#');
        bar.append(static_cast<std::size_t>(kWidth - cells), ' ');
        bar += "] ";
        bar += std::to_string(static_cast<int>(share * 100));
        bar += "% ";
    }
    std::string line = m_label + " " + bar + HumanSize(m_done);
    if (m_total > 0) {
        line += " of " + HumanSize(m_total);
    }
    if (final) {
        char timing[64];
        std::snprintf(timing, sizeof timing, " in %.2f s", seconds);
        line += timing;
        // This guard avoids dividing by zero and printing a rate of 0 B/s.
        if (seconds > 0 && m_done > 0) {
            line += " (" +
                    HumanSize(static_cast<std::uint64_t>(static_cast<double>(m_done) / seconds)) +
                    "/s)";
        }
        if (!ok) {
            line += ", failed";
        }
    }
    // On a terminal the line is redrawn in place; the final one stays.
    if (m_terminal) {
        // "\r" returns to the start of the line and "\033[K" erases what was there, so a shorter
        // line leaves no leftovers. Only the final line adds a newline.
        std::fprintf(m_out, "\r\033[K%s%s", line.c_str(), final ? "\n" : "");
    } else if (final) {
        std::fprintf(m_out, "%s\n", line.c_str());
    }
    // Flushing makes each redraw show at once, even when `m_out` is buffered.
    std::fflush(m_out);
}

}  // namespace Vixora::VXHost

// Joins adopted threads.
#include "refcore/ThreadReaper.h"

namespace Vixora::RefCore {

ThreadReaper& ThreadReaper::Instance() {
    static ThreadReaper reaper;
    return reaper;
}

ThreadReaper::~ThreadReaper() {
    std::lock_guard lock(m_Mutex);
    m_threads.clear();  // each jthread joins; every one has returned or is about to
}

void ThreadReaper::Adopt(std::jthread thread) {
    std::lock_guard lock(m_Mutex);
    m_threads.push_back(std::move(thread));
}

}  // namespace Vixora::RefCore

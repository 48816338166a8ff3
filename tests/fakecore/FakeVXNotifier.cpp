// FakeVXNotifier: the scriptable core notifier.
#include "tests/fakecore/FakeVXNotifier.h"

#include "tests/fakecore/Script.h"

namespace Vixora::FakeCore {

FakeVXNotifier::FakeVXNotifier() = default;
FakeVXNotifier::~FakeVXNotifier() = default;

void FakeVXNotifier::SendEvent(vxrt::String evtType, vxrt::String payload) {
    // The script is entered before locking and recording, so a planned exception leaves the event
    // unrecorded, while a ReturnNull plan is ignored; sending ("a", "b") logs
    // IVXNotifier.SendEvent("a","b").
    Script::Get().Enter("IVXNotifier.SendEvent", Script::Arg(evtType) + "," + Script::Arg(payload));
    std::lock_guard lock(m_Mutex);
    m_events.emplace_back(std::move(evtType), std::move(payload));
}

std::vector<std::pair<vxrt::String, vxrt::String>> FakeVXNotifier::Events() const {
    std::lock_guard lock(m_Mutex);
    // Returns a copy taken under the lock, so a test can inspect it while other threads keep
    // sending.
    return m_events;
}

}  // namespace Vixora::FakeCore

// FakeVXNotifier: a scriptable core notifier that records the events sent through it.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "core/IVXNotifier.h"
#include "tests/fakecore/FakeApi.h"

namespace Vixora::FakeCore {

// SendEvent enters the script as "IVXNotifier.SendEvent" with both texts, then records them.
class VXFAKE_API FakeVXNotifier : public Core::IVXNotifier {
public:
    FakeVXNotifier();
    ~FakeVXNotifier() override;

    void SendEvent(vxrt::String evtType, vxrt::String payload) override;

    // The (type, payload) pairs sent so far, in order.
    std::vector<std::pair<vxrt::String, vxrt::String>> Events() const;

private:
    mutable std::mutex m_Mutex;  // guards m_events
    std::vector<std::pair<vxrt::String, vxrt::String>> m_events;
};

}  // namespace Vixora::FakeCore

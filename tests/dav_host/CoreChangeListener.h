// CoreChangeListener: a core DAV change listener, as the core registers it with a file service.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/IDAVChangeListener.h"
#include "core/IDAVResource.h"
#include "runtime/IDisposable.h"
#include "runtime/Ref.h"
#include "runtime/String.h"
#include "tests/support/InstanceCounter.h"

namespace Vixora::Testing {

// Records the device id of every change. `onChange`, when set, runs next and may throw. Then the
// listener keeps the resource in `resources` when `keep` is set, else disposes it as a core does
// when it is done with it. Deliveries may come on any thread.
class CoreChangeListener final : public Core::IDAVChangeListener,
                                 public InstanceCounter<CoreChangeListener> {
public:
    void OnObjectsChanged(vxrt::String deviceId, vxrt::Ref<Core::IDAVResource> resource) override {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_deviceIds.push_back(
                deviceId.IsNull() ? std::nullopt : std::optional(std::u16string(deviceId.View())));
        }
        changes.fetch_add(1);
        if (onChange) {
            onChange(resource);
        }
        if (keep) {
            std::lock_guard<std::mutex> guard(m_Mutex);
            resources.push_back(resource);
        } else {
            resource.As<vxrt::IDisposable>()->Dispose();
        }
    }

    std::vector<std::optional<std::u16string>> DeviceIds() const {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return m_deviceIds;
    }

    std::function<void(const vxrt::Ref<Core::IDAVResource>&)> onChange;
    bool keep = false;
    std::vector<vxrt::Ref<Core::IDAVResource>> resources;
    std::atomic<int> changes{0};

private:
    mutable std::mutex m_Mutex;  // guards m_deviceIds and resources
    std::vector<std::optional<std::u16string>> m_deviceIds;
};

}  // namespace Vixora::Testing

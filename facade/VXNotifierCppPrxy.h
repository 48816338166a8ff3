// VXNotifierCppPrxy: the core's notifier as a native IVXNotifier.
#pragma once

#include "api/IVXNotifier.h"
#include "core/IVXNotifier.h"
#include "runtime/Ref.h"

namespace Vixora::Facade {

// Made anew by each IVXCore::GetNotifier; keeps the core notifier alive through a strong handle
// and releases only that handle when disposed.
class VXNotifierCppPrxy final : public IVXNotifier {
public:
    explicit VXNotifierCppPrxy(vxrt::Ref<Core::IVXNotifier> notifier) noexcept;
    ~VXNotifierCppPrxy() override;

    void VX_STDCALL Dispose() override;
    void VX_STDCALL SendEvent(const VXString& evtType, const VXString& payload) override;

private:
    vxrt::Ref<Core::IVXNotifier> m_notifier;
};

}  // namespace Vixora::Facade

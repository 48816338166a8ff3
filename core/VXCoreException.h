// The core's failure type: a runtime exception with an ErrorCode.
#pragma once

#include "core/CoreApi.h"
#include "core/ErrorCode.h"
#include "runtime/Exception.h"

namespace Vixora::Core {

// Defined by the linked core.
class VXCORE_API VXCoreException : public vxrt::Exception {
public:
    explicit VXCoreException(ErrorCode code);
    VXCoreException(ErrorCode code, vxrt::String message);
    ~VXCoreException() override;

    ErrorCode get_Code() const noexcept { return m_code; }

private:
    ErrorCode m_code;
};

}  // namespace Vixora::Core

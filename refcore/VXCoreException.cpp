// The core's failure type: a runtime exception that carries an ErrorCode.
#include "core/VXCoreException.h"

namespace Vixora::Core {

VXCoreException::VXCoreException(ErrorCode code)
    : vxrt::Exception(vxrt::String(u"The core reported an error.")), m_code(code) {}

VXCoreException::VXCoreException(ErrorCode code, vxrt::String message)
    : vxrt::Exception(std::move(message)), m_code(code) {}

VXCoreException::~VXCoreException() = default;

}  // namespace Vixora::Core

// A separate module that makes runtime objects, for tests of type identity across modules.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CallingConvention.h"
#include "runtime/IDisposable.h"
#include "runtime/Ref.h"

namespace Vixora::Testing {

// An interface declared only in a header, with no out-of-line member: every module that uses it
// emits its own type information, which must still be one type at run time.
class VX_SHARED_TYPE IProbe {
public:
    virtual std::int32_t Answer() = 0;

protected:
    virtual ~IProbe() = default;
};

class VX_EXPORT RuntimeProbe {
public:
    // A MemoryStream over `content`, made inside this module and seen as IDisposable.
    static vxrt::Ref<vxrt::IDisposable> MakeMemoryStream(std::vector<std::uint8_t> content);
    // An object of a class private to this module that implements IDisposable and IProbe.
    static vxrt::Ref<vxrt::IDisposable> MakeProbe(std::int32_t answer);
};

}  // namespace Vixora::Testing

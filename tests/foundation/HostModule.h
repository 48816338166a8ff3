// A host module of its own that builds, assigns and destroys VXStrings with the header-only code,
// so that tests can move string buffers across a module boundary.
#pragma once

#include "api/VXChar.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"

namespace Vixora::Testing {

class VX_EXPORT HostModule {
public:
    // A string whose buffer this module's code allocated.
    static VXString Make(const VXChar* text);
    // Copies `source` into `target` with this module's code, which frees `target`'s old buffer.
    static void Assign(VXString& target, const VXString& source);
};

}  // namespace Vixora::Testing

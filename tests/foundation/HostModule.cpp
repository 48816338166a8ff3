// A host module of its own that builds, assigns and destroys VXStrings with the header-only code.
#include "tests/foundation/HostModule.h"

namespace Vixora::Testing {

VXString HostModule::Make(const VXChar* text) {
    return VXString(text);
}

void HostModule::Assign(VXString& target, const VXString& source) {
    // A qualified call runs this module's copy of the inline code rather than the code behind
    // the target's virtual table, so the buffer really changes hands between modules.
    target.VXString::operator=(source);
}

}  // namespace Vixora::Testing

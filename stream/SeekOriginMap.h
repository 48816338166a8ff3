// SeekOriginMap: the one table between COM seek origins and the runtime's seek origins.
#pragma once

#include "platform/Com.h"
#include "runtime/Stream.h"

namespace Vixora {

// Both stream adapters convert seek origins through this table, one direction each. An origin
// outside the table has no counterpart: the conversion answers false and leaves `out` alone, and
// the adapter refuses the seek without calling the stream behind it.
class SeekOriginMap {
public:
    static bool ToCore(DWORD comOrigin, vxrt::SeekOrigin& out);
    static bool ToCom(vxrt::SeekOrigin coreOrigin, DWORD& out);
};

}  // namespace Vixora

// The process's network in builds without the HTTP libraries: devices of this process only.
#include "refcore/InProcessNetwork.h"
#include "refcore/ProcessNetwork.h"

namespace Vixora::RefCore {

INetwork& ProcessNetwork() {
    return InProcessNetwork::Instance();
}

}  // namespace Vixora::RefCore

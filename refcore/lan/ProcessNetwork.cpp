// The process's network where devices of other processes can be reached.
#include "refcore/ProcessNetwork.h"

#include "refcore/lan/LanNetwork.h"

namespace Vixora::RefCore {

INetwork& ProcessNetwork() {
    return LanNetwork::Instance();
}

}  // namespace Vixora::RefCore

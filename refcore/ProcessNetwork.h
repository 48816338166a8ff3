// The network that the devices of this process join.
#pragma once

#include "refcore/INetwork.h"

namespace Vixora::RefCore {

// Where the HTTP libraries are built in, the network that also meets devices of other processes
// and machines (LanNetwork); elsewhere the in-process network alone.
INetwork& ProcessNetwork();

}  // namespace Vixora::RefCore

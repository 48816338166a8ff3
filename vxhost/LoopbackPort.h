// LoopbackPort: a TCP port on the loopback interface that no one listens on now.
#pragma once

namespace Vixora::VXHost {

// Asks the system for a free port on 127.0.0.1 (binds port 0 and reads what it got, then closes).
// Another program may take the port before the caller binds it; the demo accepts that small race
// so that two runs on one machine do not meet on a fixed port. Throws std::runtime_error when no
// socket can be had.
int FreeLoopbackPort();

}  // namespace Vixora::VXHost

// RegistrarHost: one master registrar.
#pragma once

#include "api/VXString.h"

namespace Vixora {

// A plain record. `extra` is the registrar's third text, passed through to the core at startup;
// records that the library builds from the core leave it empty.
struct RegistrarHost {
    VXString hostname;
    int port = 0;
    VXString extra;
};

}  // namespace Vixora

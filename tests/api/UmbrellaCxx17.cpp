// Compiles the whole public API as a C++17 host does, with every warning an error.
#include "api/VXCoreInterop.h"

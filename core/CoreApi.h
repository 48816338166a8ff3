// Visibility of the core contract's types: one type identity across the bridge and the core.
#pragma once

#define VXCORE_API __attribute__((visibility("default")))

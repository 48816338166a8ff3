// Visibility of the runtime stand-in's types: they cross every shared-library boundary.
#pragma once

#define VXRT_API __attribute__((visibility("default")))

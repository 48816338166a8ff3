// Visibility of the fake core's types: the double is a shared library like a real core.
#pragma once

#define VXFAKE_API __attribute__((visibility("default")))

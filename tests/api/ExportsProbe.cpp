// A library that exports two functions whose names share a prefix, and uses the standard
// library so that a weak instantiation of it reaches the dynamic symbol table.
#include <typeinfo>

#include "platform/CallingConvention.h"

namespace {
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
}  // namespace

VX_EXPORT int ProbeCreate(int n) {
    return n + 1;
}

// Compares type identities out of line: std::type_info::operator== is emitted here as a weak,
// default-visibility instantiation that the export check must not count as the library's own.
VX_EXPORT bool ProbeCreateClient() {
    Derived d;
    const Base& b = d;
    return typeid(b) == typeid(Derived);
}

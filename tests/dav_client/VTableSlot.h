// Reads a virtual slot of an object straight from its virtual table, as a host compiled against
// the published slot order would call it.
#pragma once

namespace Vixora::Testing {

// Slot `n` of `object`'s table as a function pointer of type Fn. Fn must carry the object
// pointer as its first parameter and the calling convention of the slot.
template <class Fn, class Object>
Fn VTableSlot(Object* object, int n) {
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Fn>(table[n]);
}

}  // namespace Vixora::Testing

// The reverse frame: the one shape of every call from the core into a native file service.
#pragma once

#include <utility>

#include "api/VXException.h"
#include "foundation/Converter.h"

namespace Vixora::Foundation {

// Runs `body` and turns a VXException thrown by the native side into the VXCoreException that
// the core understands (codes 1 to 13 kept, anything else 0; the description as message). Any
// other exception passes untranslated. The VXException is caught by reference: copying it into
// a by-value handler would end the process if the copy failed to allocate, whereas the copy made
// for the conversion lets that allocation failure propagate.
template <class Body>
auto ReverseCall(Body&& body) -> decltype(std::forward<Body>(body)()) {
    try {
        return std::forward<Body>(body)();
    } catch (const VXException& e) {
        throw Converter::Convert(e);
    }
}

}  // namespace Vixora::Foundation

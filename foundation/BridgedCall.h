// The bridged-call frame: the one shape of every call from a native caller into the core.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "core/VXCoreException.h"
#include "foundation/Converter.h"
#include "runtime/Exception.h"
#include "runtime/String.h"

namespace Vixora::Foundation {

// Runs `body` (convert the arguments, call the core, convert the result) and lets only
// VXException out: a VXCoreException becomes its mapped code and message, every other failure
// (runtime exceptions, allocation failures, standard-library errors) code 0 with its message.
// The core-exception handler comes first. A VXException raised inside the body passes as it is,
// and so does a failure while building the translated VXException.
template <class Body>
auto BridgedCall(Body&& body) -> decltype(std::forward<Body>(body)()) {
    try {
        return std::forward<Body>(body)();
    } catch (const Core::VXCoreException& e) {
        throw Converter::Convert(e);
    } catch (const vxrt::Exception& e) {
        throw Converter::Convert(e);
    } catch (const std::bad_alloc&) {
        throw Converter::Convert(vxrt::OutOfMemoryException());
    } catch (const std::exception& e) {
        throw Converter::Convert(vxrt::SystemException(vxrt::String::FromUtf8(e.what())));
    }
}

}  // namespace Vixora::Foundation
